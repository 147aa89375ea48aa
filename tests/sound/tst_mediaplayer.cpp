// Opening the carry sound: which file Open() picks for the stored Windows-style
// name, and how it fails on files that are missing, unreadable, not sound at
// all, or not files at all: with libsndfile's own words or ours, a closed
// player, and never a crash or a wait (a named pipe nobody writes to would
// hang this test, not fail it). No sound server is involved: what Open()
// decides is decided before anything is played.
#include "MediaPlayer.h"
#include "TestSounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
    NamedPipe,     // that nobody writes to
    Socket,
    Device,
    OneHertz,              // 4 frames at 1 Hz
    ThirtyTwoChannelsSlow, // 32 channels at 1 Hz, 13,230 frames
    SparseGigabyte,        // 32 channels at 50 Hz, 1 GiB of data, nearly all holes
    FortyChannels,
    FourHundredKilohertz,
};

const QString kStoredName = QStringLiteral("sounds\\Slapper1.wav");
const QString kRelativePath = QStringLiteral("sounds/Slapper1.wav");

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void PutLittleEndian32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// A 16-bit PCM WAV header for `dataBytes` of samples, followed by `frames`
// frames of a ramp; the file is then made as long as the header says (holes
// for the rest).
bool WriteWav(const QString& path, int channels, int rate, quint32 dataBytes, int frames)
{
    QByteArray bytes("RIFF\0\0\0\0WAVEfmt \x10\0\0\0", 20);
    const auto put16 = [&bytes](quint16 v) { bytes.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto put32 = [&bytes](quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((v >> (8 * i)) & 0xff));
    };
    put16(1); // PCM
    put16(quint16(channels));
    put32(quint32(rate));
    put32(quint32(rate) * quint32(channels) * 2);
    put16(quint16(channels * 2));
    put16(16);
    bytes.append("data", 4);
    put32(dataBytes);
    PutLittleEndian32(bytes, 4, quint32(36) + dataBytes);
    for (int i = 0; i < frames * channels; ++i)
        put16(quint16(qint16((i % 200 - 100) * 100)));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           file.resize(qint64(bytes.size() - frames * channels * 2) + dataBytes);
}

bool WritePcm16Tone(const QString& path, double seconds)
{
    return testsounds::WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, seconds);
}

// Puts `content` at `path`, creating the folders above it.
bool Place(const QString& path, Content content)
{
    const QString folder = QFileInfo(path).path();
    if (content == Content::FileForFolder)
        return QDir().mkpath(QFileInfo(folder).path()) && WriteBytes(folder, "not a folder");
    if (!QDir().mkpath(folder))
        return false;
    switch (content) {
    case Content::Nothing:
        return true;
    case Content::Pcm16Mono:
        return WritePcm16Tone(path, 0.2);
    case Content::FloatStereo:
        return testsounds::WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.2);
    case Content::Unsigned8:
        return testsounds::WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050, 0.2);
    case Content::OggVorbis:
        return testsounds::WriteTone(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 0.2);
    case Content::Empty:
        return WriteBytes(path, {});
    case Content::Folder:
        return QDir().mkdir(path);
    case Content::RandomBytes: {
        std::mt19937 generator(20240611);
        QByteArray bytes(4096, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(generator() & 0xff);
        return WriteBytes(path, bytes);
    }
    case Content::HeaderCut: {
        if (!WritePcm16Tone(path, 0.2))
            return false;
        // 30 bytes end inside the "fmt " chunk of the 44-byte header.
        return WriteBytes(path, ReadBytes(path).left(30));
    }
    case Content::NoFrames:
        return WritePcm16Tone(path, 0.0);
    case Content::ClaimsMore: {
        if (!WritePcm16Tone(path, 0.2))
            return false;
        QByteArray bytes = ReadBytes(path);
        const qsizetype data = bytes.indexOf("data");
        if (data < 0)
            return false;
        // Nearly 2 GiB promised, 17 KiB there.
        PutLittleEndian32(bytes, 4, 0x7fffff00u);
        PutLittleEndian32(bytes, data + 4, 0x7fffff00u - quint32(data));
        return WriteBytes(path, bytes);
    }
    case Content::Unreadable:
        return WritePcm16Tone(path, 0.2) && QFile::setPermissions(path, QFileDevice::Permissions());
    case Content::NamedPipe:
        return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Content::Socket: {
        // Listening, and never answering, for as long as the test runs.
        static int listening = -1;
        if (listening >= 0)
            close(listening);
        listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
        if (listening < 0 || std::size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        return bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
               listen(listening, 4) == 0;
    }
    case Content::Device:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Content::OneHertz:
        return WriteWav(path, 1, 1, 4 * 2, 4);
    case Content::ThirtyTwoChannelsSlow:
        return WriteWav(path, 32, 1, 13230 * 32 * 2, 13230);
    case Content::SparseGigabyte:
        return WriteWav(path, 32, 50, 1024u * 1024u * 1024u, 50);
    case Content::FortyChannels:
        return testsounds::WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 40, 44100, 0.2);
    case Content::FourHundredKilohertz:
        return testsounds::WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 400000, 0.2);
    case Content::FileForFolder:
        break;
    }
    return false;
}

void RemoveContent(const QString& path)
{
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// Undoes Place() outside the test's own folder.
void RemovePlaced(const QString& path)
{
    RemoveContent(path);
    const QString folder = QFileInfo(path).path();
    if (QFileInfo(folder).isFile())
        QFile::remove(folder);
    else
        QDir().rmdir(folder);
}

// Open()'s outcome, once the worker has answered: nothing when it found
// the file, else the text for the error box. The answer is taken without
// running the event loop, which a child forked from this test may not use.
std::optional<QString> OpenFailure(MediaPlayer& player)
{
    std::optional<QString> failure;
    const QMetaObject::Connection taken = QObject::connect(
        &player, &MediaPlayer::answered, &player, [&failure](quint64, const QString& error) {
            failure = error.isEmpty() ? std::nullopt : std::optional<QString>(error);
        });
    player.Open();
    for (int waited = 0; player.Answering() && waited < 10000; waited += 5) {
        QCoreApplication::sendPostedEvents(&player, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QObject::disconnect(taken);
    return failure;
}

// The same, once the worker has answered in time. An answer that comes
// later than AnswerWithin tells no failure, and leaves no duration when it
// found one; beside the whole suite in the sanitizer build a new worker,
// which loads its code first, can answer later than that. The next Open()
// asks again, of a worker that is ready by then.
std::optional<QString> AnsweredOpenFailure(MediaPlayer& player)
{
    for (int attempt = 0;; ++attempt) {
        std::optional<QString> failure = OpenFailure(player);
        if (failure || player.Duration() > 0 || attempt == 40)
            return failure;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

// What a player and libsndfile make of the stored name's file: the two
// Open() outcomes of one player, whether it is then open, and libsndfile's
// refusal of `path`.
struct Outcome
{
    std::optional<QString> failure;
    std::optional<QString> again;
    bool open = false;
    std::optional<QString> refusal;
};

Outcome OutcomeFor(const QString& path)
{
    Outcome outcome;
    MediaPlayer player(kStoredName);
    outcome.failure = AnsweredOpenFailure(player);
    outcome.open = player.IsOpen();
    outcome.again = AnsweredOpenFailure(player);
    outcome.refusal = testsounds::SndfileRefusal(path);
    return outcome;
}

// What a child wrote into the pipe's end `fd`, to its end; closes `fd`.
QByteArray ReadToEnd(int fd)
{
    QByteArray got;
    char buffer[512];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    close(fd);
    return got;
}

// The same, found by a child process that has given up root for the user
// `nobody`, for whom permissions count (root reads any file); or why not.
std::variant<Outcome, QString> OutcomeAsNobody(const QString& path)
{
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid == 0)
        return QStringLiteral("there is no user 'nobody' to give up root for");
    // The module is loaded here first, so that the child, which has only
    // the forking thread, does not load it.
    {
        MediaPlayer warm(kStoredName);
        OpenFailure(warm);
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return QStringLiteral("no pipe");
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = fork();
    if (child < 0)
        return QStringLiteral("no child process");
    if (child == 0) {
        // Only this thread lives on in the child: should it wait on a lock
        // another thread held at the fork, it ends instead of hanging the test.
        alarm(30);
        close(out[0]);
        QByteArray said;
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
            setresuid(uid, uid, uid) != 0 || geteuid() == 0) {
            said = "!could not give up root";
        } else {
            const Outcome outcome = OutcomeFor(path);
            for (const std::optional<QString>& text :
                 {outcome.failure, outcome.again, outcome.refusal})
                said += (text ? "-" + text->toUtf8() : QByteArray("+")) + '\0';
            said += outcome.open ? "open" : "closed";
        }
        const bool written =
            write(out[1], said.constData(), std::size_t(said.size())) == said.size();
        _exit(written ? 0 : 1);
    }
    close(out[1]);
    const QByteArray said = ReadToEnd(out[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("the child as nobody did not end well: ") + QString::fromUtf8(said);
    if (said.startsWith('!'))
        return QString::fromUtf8(said.mid(1));
    const QList<QByteArray> parts = said.split('\0');
    if (parts.size() != 4)
        return QStringLiteral("the child as nobody said: ") + QString::fromUtf8(said);
    const auto text = [](const QByteArray& part) -> std::optional<QString> {
        if (part.startsWith('-'))
            return QString::fromUtf8(part.mid(1));
        return std::nullopt;
    };
    return Outcome{text(parts[0]), text(parts[1]), parts[3] == "open", text(parts[2])};
}

} // namespace

Q_DECLARE_METATYPE(Content)

class TestMediaPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void opensOrRefuses_data();
    void opensOrRefuses();
    void searchOrder_data();
    void searchOrder();
    void reopens_data();
    void reopens();
    void longSoundIsCut();
    void unchangedFileIsNotReadAgain();
    void foundBesideProgramInAnyFolder();

private:
    // The places Open() looks, in the order it is meant to look.
    QString InWorkingFolder() const { return QDir::current().filePath(kRelativePath); }
    static QString BesideProgram()
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(kRelativePath);
    }
    static QString InDataFolder()
    {
        return QDir(QStringLiteral(VELBO_TEST_DATA_DIR "/velbo")).filePath(kRelativePath);
    }

    std::unique_ptr<QTemporaryDir> work_;
    QString previousFolder_;
};

void TestMediaPlayer::initTestCase()
{
    // The desktop's data folders: one folder of the test's own.
    qputenv("XDG_DATA_DIRS", VELBO_TEST_DATA_DIR);
    qputenv("XDG_DATA_HOME", VELBO_TEST_DATA_DIR "/none");
}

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
    for (const QString& path : {BesideProgram(), InDataFolder()})
        RemovePlaced(path);
    work_.reset();
}

void TestMediaPlayer::opensOrRefuses_data()
{
    QTest::addColumn<Content>("content");
    QTest::addColumn<bool>("opens");
    // The error's text; empty: libsndfile's own words for the file.
    QTest::addColumn<QString>("message");
    // The longest the opened sound may play, in seconds (0: any).
    QTest::addColumn<double>("longest");

    const QString none;
    QTest::newRow("16-bit mono WAV") << Content::Pcm16Mono << true << none << 0.0;
    QTest::newRow("float stereo WAV at 48 kHz") << Content::FloatStereo << true << none << 0.0;
    QTest::newRow("unsigned 8-bit WAV at 22.05 kHz") << Content::Unsigned8 << true << none << 0.0;
    QTest::newRow("Ogg Vorbis behind the .wav name") << Content::OggVorbis << true << none << 0.0;
    QTest::newRow("header claims far more data than the file holds: the prefix plays")
        << Content::ClaimsMore << true << none << 0.0;
    QTest::newRow("4 frames at 1 Hz") << Content::OneHertz << true << none << 4.0;
    QTest::newRow("32 channels at 1 Hz, 13,230 frames")
        << Content::ThirtyTwoChannelsSlow << true << none << 13230.0;
    // 16 MiB of 32 16-bit channels at 50 Hz.
    QTest::newRow("32 channels at 50 Hz, 1 GiB sparse: the start is kept")
        << Content::SparseGigabyte << true << none << 16.0 * 1024 * 1024 / 64 / 50;
    QTest::newRow("missing file") << Content::Nothing << false << none << 0.0;
    QTest::newRow("empty file") << Content::Empty << false << none << 0.0;
    QTest::newRow("random bytes") << Content::RandomBytes << false << none << 0.0;
    QTest::newRow("WAV cut inside its header") << Content::HeaderCut << false << none << 0.0;
    QTest::newRow("WAV without a single frame")
        << Content::NoFrames << false << QStringLiteral("File contains no audio data.") << 0.0;
    QTest::newRow("file without read permission") << Content::Unreadable << false << none << 0.0;
    QTest::newRow("a folder named Slapper1.wav")
        << Content::Folder << false
        << QStringLiteral("sounds/Slapper1.wav is a folder, not a sound file.") << 0.0;
    QTest::newRow("a named pipe nobody writes to")
        << Content::NamedPipe << false
        << QStringLiteral("sounds/Slapper1.wav is a named pipe, not a sound file.") << 0.0;
    QTest::newRow("a listening socket")
        << Content::Socket << false
        << QStringLiteral("sounds/Slapper1.wav is a socket, not a sound file.") << 0.0;
    QTest::newRow("a link to a device")
        << Content::Device << false
        << QStringLiteral("sounds/Slapper1.wav is a device, not a sound file.") << 0.0;
    QTest::newRow("40 channels") << Content::FortyChannels << false
                                 << QStringLiteral(
                                        "The sound has 40 channels; at most 32 can be played.")
                                 << 0.0;
    QTest::newRow("400 kHz") << Content::FourHundredKilohertz << false
                             << QStringLiteral(
                                    "The sound runs at 400000 Hz; at most 384000 Hz can be played.")
                             << 0.0;
}

void TestMediaPlayer::opensOrRefuses()
{
    QFETCH(Content, content);
    QFETCH(bool, opens);
    QFETCH(QString, message);
    QFETCH(double, longest);

    QVERIFY(Place(InWorkingFolder(), content));
    std::optional<MediaPlayer> player;
    Outcome outcome;
    if (content == Content::Unreadable && geteuid() == 0) {
        // Root reads files without read permission: the player is tried by
        // a child that has given that up, in a working folder it may enter.
        QVERIFY(
            QFile::setPermissions(work_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                     QFileDevice::ExeOther));
        const std::variant<Outcome, QString> asNobody = OutcomeAsNobody(InWorkingFolder());
        if (const QString* why = std::get_if<QString>(&asNobody)) {
            if (why->startsWith(QLatin1String("there is no user")))
                QSKIP(qPrintable(*why));
            QFAIL(qPrintable(*why));
        }
        outcome = std::get<Outcome>(asNobody);
    } else {
        player.emplace(kStoredName);
        outcome.failure = AnsweredOpenFailure(*player);
        outcome.open = player->IsOpen();
    }
    const std::optional<QString>& failure = outcome.failure;

    QVERIFY2(!failure.has_value() == opens, qPrintable(failure.value_or(QString())));
    QCOMPARE(outcome.open, opens);
    if (opens) {
        QVERIFY(player.has_value());
        QVERIFY(player->Duration() > 0);
        if (longest > 0)
            QVERIFY2(player->Duration() <= longest,
                     qPrintable(QString::number(player->Duration())));
        // The sound thread decodes it meanwhile; the player goes while it may
        // still be at it.
        return;
    }
    QVERIFY2(!failure->trimmed().isEmpty(), "the user would see a blank error");
    QVERIFY2(!failure->contains(QLatin1String("No Error")), qPrintable(*failure));
    if (!message.isEmpty()) {
        QCOMPARE(*failure, message);
    } else {
        // Where libsndfile itself refuses the file, the user reads its words.
        const std::optional<QString> refusal =
            player ? testsounds::SndfileRefusal(InWorkingFolder()) : outcome.refusal;
        QVERIFY(refusal.has_value());
        QCOMPARE(*failure, *refusal);
    }
    // Refused again at the next carry, in the same words.
    const std::optional<QString> again = player ? AnsweredOpenFailure(*player) : outcome.again;
    QCOMPARE(again.value_or(QString()), *failure);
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
    SNDFILE* file = sf_open(QFile::encodeName(InWorkingFolder()).constData(), SFM_WRITE, &info);
    QVERIFY(file != nullptr);
    const std::vector<short> second(48000, 0);
    for (int s = 0; s < 200; ++s)
        QCOMPARE(sf_writef_short(file, second.data(), 48000), sf_count_t{48000});
    QCOMPARE(sf_close(file), 0);
    QVERIFY(QFileInfo(InWorkingFolder()).size() < 1024 * 1024);

    MediaPlayer player(kStoredName);
    OpenFailure(player);
    QVERIFY(player.IsOpen());
    qInfo() << "kept" << player.Duration() << "s of 200 s";
    QVERIFY(player.Duration() > 60);
    QVERIFY(player.Duration() < 200);

    // A short sound is kept whole.
    QVERIFY(Place(InWorkingFolder(), Content::Pcm16Mono));
    OpenFailure(player);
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
    QTest::newRow("so does a named pipe") << C::NamedPipe << C::Pcm16Mono << C::Nothing << 0;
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

    const QString places[] = {InWorkingFolder(), BesideProgram(), InDataFolder()};
    for (const QString& path : places)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path + " is left over from elsewhere"));
    QVERIFY(Place(places[0], workingFolder));
    QVERIFY(Place(places[1], besideTheProgram));
    QVERIFY(Place(places[2], dataFolder));

    MediaPlayer player(kStoredName);
    const std::optional<QString> failure = OpenFailure(player);

    QCOMPARE(failure.has_value(), blamed >= 0);
    QCOMPARE(player.IsOpen(), blamed < 0);
    if (failure) {
        const Content blamedContent =
            std::array{workingFolder, besideTheProgram, dataFolder}[blamed];
        if (blamedContent == Content::Folder || blamedContent == Content::NamedPipe) {
            QCOMPARE(blamed, 0);
            QCOMPARE(*failure,
                     kRelativePath +
                         (blamedContent == Content::Folder ? QLatin1String(" is a folder")
                                                           : QLatin1String(" is a named pipe")) +
                         QLatin1String(", not a sound file."));
        } else {
            const std::optional<QString> refusal = testsounds::SndfileRefusal(places[blamed]);
            QVERIFY(refusal.has_value());
            QCOMPARE(*failure, *refusal);
        }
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
    QVERIFY(Place(InWorkingFolder(), first));
    QCOMPARE(!OpenFailure(player).has_value(), playable(first));
    QCOMPARE(player.IsOpen(), playable(first));

    RemoveContent(InWorkingFolder());
    QVERIFY(Place(InWorkingFolder(), second));
    const std::optional<QString> failure = OpenFailure(player);
    QCOMPARE(!failure.has_value(), playable(second));
    QCOMPARE(player.IsOpen(), playable(second));
    if (failure)
        QCOMPARE(*failure, testsounds::SndfileRefusal(InWorkingFolder()).value_or(QString()));

    player.Close();
    QVERIFY(!player.IsOpen());
}

// Open() looks the file up at every carry, but reads it only when it is not
// the file it read last time: the same device, inode, size and modification
// time. Two files of the same size whose durations differ tell which was read.
void TestMediaPlayer::unchangedFileIsNotReadAgain()
{
    const QString path = InWorkingFolder();
    QVERIFY(Place(path, Content::Nothing));
    const auto write = [&path](int channels, double seconds) {
        // Rewritten in place, so the inode stays.
        QFile file(path);
        return file.open(QIODevice::ReadWrite) && file.resize(0) && (file.close(), true) &&
               testsounds::WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, 44100,
                                     seconds);
    };
    QVERIFY(write(1, 0.2));
    struct stat before{};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);

    MediaPlayer player(kStoredName);
    OpenFailure(player);
    QVERIFY(qAbs(player.Duration() - 0.2) < 0.01);

    // Other samples, same size; the old modification time put back.
    QVERIFY(write(2, 0.1));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    struct stat after{};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_ino, before.st_ino);
    OpenFailure(player);
    QVERIFY2(qAbs(player.Duration() - 0.2) < 0.01, "an unchanged file was read again");

    // A new modification time is a new file.
    const timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0), 0);
    OpenFailure(player);
    QVERIFY2(qAbs(player.Duration() - 0.1) < 0.01, "a changed file was not read again");
}

// A copy of this test program, in a folder whose name is not valid UTF-8
// (Latin-1 "città"), with the sound beside it, started from a folder that
// has none: it must find that sound.
void TestMediaPlayer::foundBesideProgramInAnyFolder()
{
    const QByteArray folder = QFile::encodeName(work_->path()) + "/citt\xe0";
    // QTemporaryDir cannot spell it to remove it.
    struct Remover
    {
        QByteArray folder;
        ~Remover()
        {
            unlink((folder + "/sounds/Slapper1.wav").constData());
            unlink((folder + "/tst_mediaplayer").constData());
            rmdir((folder + "/sounds").constData());
            rmdir(folder.constData());
        }
    } remover{folder};
    QCOMPARE(mkdir(folder.constData(), 0700), 0);
    QCOMPARE(mkdir((folder + "/sounds").constData(), 0700), 0);
    // Qt's own file names cannot spell this folder: plain POSIX calls.
    QVERIFY(WritePcm16Tone(QStringLiteral("tone.wav"), 0.2));
    QCOMPARE(rename("tone.wav", (folder + "/sounds/Slapper1.wav").constData()), 0);
    const QByteArray copy = folder + "/tst_mediaplayer";
    {
        QFile self(QStringLiteral("/proc/self/exe"));
        QVERIFY(self.open(QIODevice::ReadOnly));
        const QByteArray program = self.readAll();
        const int fd = open(copy.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0700);
        QVERIFY(fd >= 0);
        QCOMPARE(write(fd, program.constData(), std::size_t(program.size())),
                 ssize_t(program.size()));
        QCOMPARE(close(fd), 0);
    }
    QVERIFY(QDir().mkpath(QStringLiteral("elsewhere")));
    QVERIFY(QDir::setCurrent(QStringLiteral("elsewhere")));

    int out[2];
    QCOMPARE(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    qputenv("VELBO_TEST_OPEN_ONLY", "1");
    char* argv[] = {const_cast<char*>(copy.constData()), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, copy.constData(), &actions, nullptr, argv, environ);
    qunsetenv("VELBO_TEST_OPEN_ONLY");
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    QCOMPARE(spawned, 0);
    const QByteArray said = ReadToEnd(out[0]);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, said.constData());
    QCOMPARE(said.trimmed(), QByteArray("opened"));
}

int main(int argc, char** argv)
{
    // The copy started by foundBesideProgramInAnyFolder().
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VELBO_TEST_OPEN_ONLY")) {
        MediaPlayer player(kStoredName);
        if (const std::optional<QString> failure = OpenFailure(player)) {
            std::printf("%s\n", qPrintable(*failure));
            return 1;
        }
        std::printf("opened\n");
        return 0;
    }
    TestMediaPlayer test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mediaplayer.moc"
