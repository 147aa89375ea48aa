// Opening the carry sound: which file Open() picks for the stored Windows-style
// name, and how it fails on files that are missing, unreadable or not sound at
// all: with libsndfile's own words, a closed player, and never a crash.
#include "MediaPlayer.h"
#include "TestSounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <random>

#include <unistd.h>

namespace {

enum class Content
{
    Nothing,
    Pcm16Mono,
    FloatStereo,
    Unsigned8,
    OggVorbis,
    Empty,
    Folder,
    RandomBytes,
    HeaderCut,
    NoFrames,
    ClaimsMore,
    Unreadable,
    FileForFolder, // a plain file where the sounds folder would be
};

const QString kStoredName = QStringLiteral("sounds\\Slapper1.wav");
const QString kRelativePath = QStringLiteral("sounds/Slapper1.wav");

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putLittleEndian32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

bool writePcm16Tone(const QString& path, double seconds)
{
    return testsounds::writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, seconds);
}

// Puts `content` at `path`, creating the folders above it.
bool place(const QString& path, Content content)
{
    const QString folder = QFileInfo(path).path();
    if (content == Content::FileForFolder)
        return QDir().mkpath(QFileInfo(folder).path()) && writeBytes(folder, "not a folder");
    if (!QDir().mkpath(folder))
        return false;
    switch (content) {
    case Content::Nothing:
        return true;
    case Content::Pcm16Mono:
        return writePcm16Tone(path, 0.2);
    case Content::FloatStereo:
        return testsounds::writeTone(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.2);
    case Content::Unsigned8:
        return testsounds::writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050, 0.2);
    case Content::OggVorbis:
        return testsounds::writeTone(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 0.2);
    case Content::Empty:
        return writeBytes(path, {});
    case Content::Folder:
        return QDir().mkdir(path);
    case Content::RandomBytes: {
        std::mt19937 generator(20240611);
        QByteArray bytes(4096, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(generator() & 0xff);
        return writeBytes(path, bytes);
    }
    case Content::HeaderCut: {
        if (!writePcm16Tone(path, 0.2))
            return false;
        // 30 bytes end inside the "fmt " chunk of the 44-byte header.
        return writeBytes(path, readBytes(path).left(30));
    }
    case Content::NoFrames:
        return writePcm16Tone(path, 0.0);
    case Content::ClaimsMore: {
        if (!writePcm16Tone(path, 0.2))
            return false;
        QByteArray bytes = readBytes(path);
        const qsizetype data = bytes.indexOf("data");
        if (data < 0)
            return false;
        // Nearly 2 GiB promised, 17 KiB there.
        putLittleEndian32(bytes, 4, 0x7fffff00u);
        putLittleEndian32(bytes, data + 4, 0x7fffff00u - quint32(data));
        return writeBytes(path, bytes);
    }
    case Content::Unreadable:
        return writePcm16Tone(path, 0.2) && QFile::setPermissions(path, QFileDevice::Permissions());
    case Content::FileForFolder:
        break;
    }
    return false;
}

void removeContent(const QString& path)
{
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// Undoes place() outside the test's own folder.
void removePlaced(const QString& path)
{
    removeContent(path);
    const QString folder = QFileInfo(path).path();
    if (QFileInfo(folder).isFile())
        QFile::remove(folder);
    else
        QDir().rmdir(folder);
}

// Open()'s outcome: nothing when it opened, else what it threw.
std::optional<QString> openFailure(MediaPlayer& player)
{
    try {
        player.Open();
    } catch (const MediaError& error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

} // namespace

Q_DECLARE_METATYPE(Content)

class TestMediaPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void opensOrRefuses_data();
    void opensOrRefuses();
    void searchOrder_data();
    void searchOrder();
    void reopens_data();
    void reopens();
    void longSoundIsCut();

private:
    // The places Open() looks, in the order it is meant to look.
    QString inWorkingFolder() const { return QDir::current().filePath(kRelativePath); }
    static QString besideProgram()
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(kRelativePath);
    }
    static QString inDataFolder()
    {
        return QDir(QStringLiteral(VELBO_TEST_DATA_DIR)).filePath(kRelativePath);
    }

    std::unique_ptr<QTemporaryDir> work_;
    QString previousFolder_;
};

void TestMediaPlayer::init()
{
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    previousFolder_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work_->path()));
}

void TestMediaPlayer::cleanup()
{
    QDir::setCurrent(previousFolder_);
    for (const QString& path : {besideProgram(), inDataFolder()})
        removePlaced(path);
    work_.reset();
}

void TestMediaPlayer::opensOrRefuses_data()
{
    QTest::addColumn<Content>("content");
    QTest::addColumn<bool>("opens");

    QTest::newRow("16-bit mono WAV") << Content::Pcm16Mono << true;
    QTest::newRow("float stereo WAV at 48 kHz") << Content::FloatStereo << true;
    QTest::newRow("unsigned 8-bit WAV at 22.05 kHz") << Content::Unsigned8 << true;
    QTest::newRow("Ogg Vorbis behind the .wav name") << Content::OggVorbis << true;
    QTest::newRow("header claims far more data than the file holds: the prefix plays")
        << Content::ClaimsMore << true;
    QTest::newRow("missing file") << Content::Nothing << false;
    QTest::newRow("empty file") << Content::Empty << false;
    QTest::newRow("a folder named Slapper1.wav") << Content::Folder << false;
    QTest::newRow("random bytes") << Content::RandomBytes << false;
    QTest::newRow("WAV cut inside its header") << Content::HeaderCut << false;
    QTest::newRow("WAV without a single frame") << Content::NoFrames << false;
    QTest::newRow("file without read permission") << Content::Unreadable << false;
}

void TestMediaPlayer::opensOrRefuses()
{
    QFETCH(Content, content);
    QFETCH(bool, opens);
    if (content == Content::Unreadable && geteuid() == 0)
        QSKIP("root reads files without read permission");

    QVERIFY(place(inWorkingFolder(), content));
    MediaPlayer player(kStoredName);
    const std::optional<QString> failure = openFailure(player);

    QCOMPARE(!failure.has_value(), opens);
    QCOMPARE(player.IsOpen(), opens);
    if (failure) {
        QVERIFY2(!failure->trimmed().isEmpty(), "the user would see a blank error");
        QVERIFY2(!failure->contains(QLatin1String("No Error")), qPrintable(*failure));
        // Where libsndfile itself refuses the file, the user reads its words.
        if (const std::optional<QString> refusal = testsounds::sndfileRefusal(inWorkingFolder()))
            QCOMPARE(*failure, *refusal);
    }
}

void TestMediaPlayer::longSoundIsCut()
{
    // A few hundred kilobytes of FLAC that decode to more than three minutes:
    // only the start is kept, so that a carry never waits for all of it.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    QVERIFY(QDir().mkpath(QStringLiteral("sounds")));
    SNDFILE* file = sf_open(QFile::encodeName(inWorkingFolder()).constData(), SFM_WRITE, &info);
    QVERIFY(file != nullptr);
    const std::vector<short> second(48000, 0);
    for (int s = 0; s < 200; ++s)
        QCOMPARE(sf_writef_short(file, second.data(), 48000), sf_count_t{48000});
    QCOMPARE(sf_close(file), 0);
    QVERIFY(QFileInfo(inWorkingFolder()).size() < 1024 * 1024);

    MediaPlayer player(kStoredName);
    player.Open();
    QVERIFY(player.IsOpen());
    qInfo() << "kept" << player.Duration() << "s of 200 s";
    QVERIFY(player.Duration() > 60);
    QVERIFY(player.Duration() < 200);

    // A short sound is kept whole.
    QVERIFY(place(inWorkingFolder(), Content::Pcm16Mono));
    player.Open();
    QVERIFY(player.Duration() > 0 && player.Duration() < 5);
}

void TestMediaPlayer::searchOrder_data()
{
    QTest::addColumn<Content>("workingFolder");
    QTest::addColumn<Content>("besideTheProgram");
    QTest::addColumn<Content>("dataFolder");
    // Which place's file Open() must have taken when it fails: 0 the working
    // folder, 1 beside the program, 2 the data folder; -1 when it opens.
    QTest::addColumn<int>("blamed");

    using C = Content;
    QTest::newRow("only in the working folder") << C::Pcm16Mono << C::Nothing << C::Nothing << -1;
    QTest::newRow("only beside the program") << C::Nothing << C::Pcm16Mono << C::Nothing << -1;
    QTest::newRow("only in the data folder") << C::Nothing << C::Nothing << C::Pcm16Mono << -1;
    QTest::newRow("working folder before beside the program")
        << C::RandomBytes << C::Pcm16Mono << C::Nothing << 0;
    QTest::newRow("working folder before the data folder")
        << C::RandomBytes << C::Nothing << C::Pcm16Mono << 0;
    QTest::newRow("beside the program before the data folder")
        << C::Nothing << C::RandomBytes << C::Pcm16Mono << 1;
    QTest::newRow("a folder of that name counts as found")
        << C::Folder << C::Pcm16Mono << C::Pcm16Mono << 0;
    QTest::newRow("found nowhere: the working folder's message")
        << C::Nothing << C::Nothing << C::Nothing << 0;
    // libsndfile words a path through a file differently ("Not a directory").
    QTest::newRow("found nowhere, the data folder's path blocked by a file: the working folder's")
        << C::Nothing << C::Nothing << C::FileForFolder << 0;
}

void TestMediaPlayer::searchOrder()
{
    QFETCH(Content, workingFolder);
    QFETCH(Content, besideTheProgram);
    QFETCH(Content, dataFolder);
    QFETCH(int, blamed);

    const QString places[] = {inWorkingFolder(), besideProgram(), inDataFolder()};
    for (const QString& path : places)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path + " is left over from elsewhere"));
    QVERIFY(place(places[0], workingFolder));
    QVERIFY(place(places[1], besideTheProgram));
    QVERIFY(place(places[2], dataFolder));

    MediaPlayer player(kStoredName);
    const std::optional<QString> failure = openFailure(player);

    QCOMPARE(failure.has_value(), blamed >= 0);
    QCOMPARE(player.IsOpen(), blamed < 0);
    if (failure) {
        const std::optional<QString> refusal = testsounds::sndfileRefusal(places[blamed]);
        QVERIFY(refusal.has_value());
        QCOMPARE(*failure, *refusal);
    }
}

void TestMediaPlayer::reopens_data()
{
    QTest::addColumn<Content>("first");
    QTest::addColumn<Content>("second");

    QTest::newRow("the same good file twice") << Content::Pcm16Mono << Content::Pcm16Mono;
    QTest::newRow("a good file, then another format") << Content::Pcm16Mono << Content::FloatStereo;
    QTest::newRow("a good file replaced by random bytes")
        << Content::Pcm16Mono << Content::RandomBytes;
    QTest::newRow("random bytes replaced by a good file")
        << Content::RandomBytes << Content::Pcm16Mono;
    QTest::newRow("a good file taken away") << Content::Pcm16Mono << Content::Nothing;
}

// Every Open() reads the disk anew, whatever the player holds from before.
void TestMediaPlayer::reopens()
{
    QFETCH(Content, first);
    QFETCH(Content, second);
    const auto playable = [](Content c) {
        return c == Content::Pcm16Mono || c == Content::FloatStereo;
    };

    MediaPlayer player(kStoredName);
    QVERIFY(place(inWorkingFolder(), first));
    QCOMPARE(!openFailure(player).has_value(), playable(first));
    QCOMPARE(player.IsOpen(), playable(first));

    removeContent(inWorkingFolder());
    QVERIFY(place(inWorkingFolder(), second));
    const std::optional<QString> failure = openFailure(player);
    QCOMPARE(!failure.has_value(), playable(second));
    QCOMPARE(player.IsOpen(), playable(second));
    if (failure)
        QCOMPARE(*failure, testsounds::sndfileRefusal(inWorkingFolder()).value_or(QString()));

    player.Close();
    QVERIFY(!player.IsOpen());
}

QTEST_GUILESS_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
