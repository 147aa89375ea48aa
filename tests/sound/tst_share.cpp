// The carry sound on a share that stops answering, or answers slowly, as a
// network folder does when its server goes away or is overloaded: a real FUSE
// file system (stalling-share.py) mounted where Velbo looks for its sound,
// and for its module. What is checked is what the child and the teacher
// would notice: the window keeps answering and counts every bead while the
// share hangs, nothing of that time (no error box, no sound) comes out
// later, the first carry after the share answers again is heard, and closing
// the window ends the program at once, whatever the share is doing to the
// lookup, the decode or the module's load. Runs under with-sound-server.sh,
// as root (as CI does) or as a user who may use fusermount.
#include "FormFixture.h"
#include "MediaPlayer.h"
#include "Recorder.h"
#include "SoundWorker.h"
#include "TickWatch.h"
#include "WindowProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include <sys/resource.h>

namespace {

// The window's thread may be held this long at most, by a click or between
// two ticks of a 5 ms timer: far above what a click costs (a few hundredths
// of a millisecond), far below a share that hangs (for good).
constexpr double kLongestHoldMs = 100;

// How often this thread has given up the processor to wait.
long VoluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Whether `recorder` records. The monitor sends silence all along: frames
// mean it records; the server's own start-up is let pass.
bool Records(Recorder& recorder)
{
    return recorder.Started() &&
           QTest::qWaitFor([&] { return recorder.Frames() > Recorder::kRate / 2; }, 15000);
}

// The share, mounted at `mountPoint`, serving `source`; driven through its
// standard input (see stalling-share.py).
class Share
{
public:
    Share(const QString& source, const QString& mountPoint) : mountPoint_(mountPoint)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(VELBO_STALLING_SHARE), source, mountPoint});
        ok_ = process_.waitForStarted(10000) && WaitFor("ready");
    }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    ~Share()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.write("answer\nquit\n");
            if (!process_.waitForFinished(10000)) {
                process_.kill();
                process_.waitForFinished(5000);
                QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint_});
            }
        }
    }
    bool Ok() const { return ok_; }
    // "hang", "answer", "lag MS", "slow MS FROM"; whether the share took it.
    bool Command(const QByteArray& command)
    {
        const qsizetype before = said_.count("ok\n");
        process_.write(command + '\n');
        return QTest::qWaitFor(
            [&] {
                said_ += process_.readAllStandardOutput();
                return said_.count("ok\n") > before;
            },
            10000);
    }

private:
    bool WaitFor(const QByteArray& line)
    {
        return QTest::qWaitFor(
                   [&] {
                       said_ += process_.readAllStandardOutput();
                       return said_.contains(line + '\n') ||
                              process_.state() == QProcess::NotRunning;
                   },
                   30000) &&
               said_.contains(line + '\n');
    }

    QString mountPoint_;
    QProcess process_;
    QByteArray said_;
    bool ok_ = false;
};

// Heard: louder than 5% of full scale, where the null sink's silence is 0 and
// the shipped sound peaks at 71%.
constexpr double kHeard = 0.05;

enum class Fault
{
    Hangs,
    Lags,
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestShare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void theWindowNeverWaitsForTheShare_data();
    void theWindowNeverWaitsForTheShare();
    void closingEndsTheProgram_data();
    void closingEndsTheProgram();
    void aModuleThatCannotLoadIsNotTriedAtEachCarry();
    void aLateLookupServesALaterPlay();

private:
    // A share at <folder>/share serving <folder>/source, which holds the
    // shipped sound at sounds/Slapper1.wav and the module at lib/.
    std::unique_ptr<Share> Mount();

    QTemporaryDir folder_;
    QString startFolder_;
};

void TestShare::initTestCase()
{
    QVERIFY(folder_.isValid());
    QVERIFY2(!qEnvironmentVariable("VELBO_SOUND_SERVER").isEmpty(),
             "run under with-sound-server.sh, as ctest does");
    QVERIFY2(QFileInfo::exists(QStringLiteral("/dev/fuse")),
             "no /dev/fuse: the FUSE module, or /dev bound into the root");
    QDir source(folder_.filePath(QStringLiteral("source")));
    QVERIFY(source.mkpath(QStringLiteral("sounds")) && source.mkpath(QStringLiteral("lib")));
    QVERIFY(QFile::copy(QStringLiteral(VELBO_SHIPPED_SOUND),
                        source.filePath(QStringLiteral("sounds/Slapper1.wav"))));
    QVERIFY(QFile::copy(QStringLiteral(VELBO_SOUND_MODULE),
                        source.filePath(QStringLiteral("lib/velbo-sound.so"))));
    QVERIFY(QDir().mkpath(folder_.filePath(QStringLiteral("share"))));
    startFolder_ = QDir::currentPath();
}

void TestShare::cleanup()
{
    QDir::setCurrent(startFolder_);
}

std::unique_ptr<Share> TestShare::Mount()
{
    auto share = std::make_unique<Share>(folder_.filePath(QStringLiteral("source")),
                                         folder_.filePath(QStringLiteral("share")));
    if (!share->Ok())
        return nullptr;
    return share;
}

void TestShare::theWindowNeverWaitsForTheShare_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("the share stops answering, then answers again") << Fault::Hangs;
    QTest::newRow("the share answers every call 200 ms late") << Fault::Lags;
}

// The window started from the share, as a desktop starts it from a home
// folder on the network: carries go on while the share hangs or lags.
void TestShare::theWindowNeverWaitsForTheShare()
{
    QFETCH(Fault, fault);
    const std::unique_ptr<Share> share = Mount();
    QVERIFY2(share, "the share did not mount (python3-fusepy, fuse3)");
    Recorder recorder;
    QVERIFY2(Records(recorder), "parec records nothing");
    QVERIFY(QDir::setCurrent(folder_.filePath(QStringLiteral("share"))));

    FormFixture f;
    QVERIFY(f.ok);
    BoxAnswerer boxes;
    PlaceButton* u = f.Button(1);
    PlaceButton* da = f.Button(2);
    PlaceButton* reset = f.Button(4);
    AbacusState& abacus = f.form->Abacus;
    const auto value = [&abacus] {
        return abacus.HundredsCount * 100 + abacus.TensCount * 10 + abacus.UnitsCount;
    };

    // A child's click: the button held a tenth of a second, in which the
    // press has the sound's code loaded.
    const auto childClick = [](PlaceButton* button) {
        QTest::mousePress(button, Qt::LeftButton);
        QTest::qWait(100);
        QTest::mouseRelease(button, Qt::LeftButton);
    };

    // Heard while the share answers. The first carry's lookup goes through
    // FUSE's own process, which a busy machine can keep past the time a
    // carry's answer counts (a silent carry, as meant), so up to three
    // carries are made;
    // a player that never sounds from the share fails all three.
    qsizetype start = 0;
    bool heard = false;
    for (int attempt = 0; attempt < 3 && !heard; ++attempt) {
        abacus.UnitsCount = 9;
        start = recorder.Frames();
        childClick(u);
        heard = QTest::qWaitFor([&] { return recorder.PeakSince(start) > kHeard; }, 5000);
        QTest::mouseClick(reset, Qt::LeftButton);
        // Played out.
        QTest::qWait(1000);
    }
    QVERIFY2(heard, "not heard before the share misbehaved");
    QCOMPARE(boxes.texts, QStringList());

    QVERIFY(share->Command(fault == Fault::Hangs ? "hang" : "lag 200"));
    start = recorder.Frames();
    double longestClickMs = 0;
    int carries = 0;
    // Carries whose click gave up the processor to wait for something: the
    // share's answer above all, however briefly.
    int waitingCarries = 0;
    const auto click = [&](PlaceButton* button) {
        const bool carry = button == u ? abacus.UnitsCount + 1 >= abacus.Base
                                       : abacus.TensCount + 1 >= abacus.Base;
        QElapsedTimer timer;
        timer.start();
        const long waitsBefore = VoluntarySwitches();
        QTest::mouseClick(button, Qt::LeftButton);
        const bool waited = VoluntarySwitches() > waitsBefore;
        longestClickMs = std::max(longestClickMs, timer.nsecsElapsed() / 1.0e6);
        carries += carry ? 1 : 0;
        waitingCarries += carry && waited ? 1 : 0;
    };
    {
        TickWatch watch;
        // Three carries from "u" (each greys it for half a second) and two
        // from "da", a bead every 20 ms or so.
        for (int i = 0; i < 30; ++i) {
            QTRY_VERIFY(u->isEnabled());
            click(u);
            QTest::qWait(20);
        }
        for (int i = 0; i < 17; ++i) {
            click(da);
            QTest::qWait(20);
        }
        const QString report = QStringLiteral("longest click %1 ms, longest gap %2 ms")
                                   .arg(longestClickMs, 0, 'f', 1)
                                   .arg(watch.LongestGapMs(), 0, 'f', 1);
        qInfo("%d carries while the share misbehaved, %d of them waited: %s", carries,
              waitingCarries, qPrintable(report));
        QVERIFY2(longestClickMs < kLongestHoldMs, qPrintable(report));
        QVERIFY2(watch.LongestGapMs() < kLongestHoldMs, qPrintable(report));
    }
    QCOMPARE(carries, 5);
    QCOMPARE(waitingCarries, 0);
    // Every bead counted: 30 units and 17 tens on top of nothing.
    QCOMPARE(value(), 30 + 170);
    QCOMPARE(boxes.texts, QStringList());

    // Answering again: what was asked meanwhile comes out neither now nor
    // later.
    QVERIFY(share->Command(fault == Fault::Hangs ? "answer" : "lag 0"));
    QTest::qWait(1500);
    QCOMPARE(boxes.texts, QStringList());
    QVERIFY2(recorder.PeakSince(start) < kHeard,
             qPrintable(QStringLiteral("a sound of the misbehaving time was heard (peak %1)")
                            .arg(recorder.PeakSince(start))));

    // The first carry after it is heard, and has its bead.
    QTRY_VERIFY(u->isEnabled());
    abacus.UnitsCount = 9;
    const int before = value();
    start = recorder.Frames();
    childClick(u);
    QCOMPARE(value(), before + 1);
    QTRY_VERIFY2_WITH_TIMEOUT(recorder.PeakSince(start) > kHeard,
                              "the share answers again but the carry was not heard", 5000);
    QCOMPARE(boxes.texts, QStringList());

    // And a sound missing from it is reported at the carry that finds it, as
    // from any folder.
    QVERIFY(QFile::rename(folder_.filePath(QStringLiteral("source/sounds/Slapper1.wav")),
                          folder_.filePath(QStringLiteral("source/Slapper1.wav"))));
    QTRY_VERIFY(u->isEnabled());
    abacus.UnitsCount = 9;
    const int again = value();
    QElapsedTimer sinceClick;
    double boxAfterMs = -1;
    boxes.onShow = [&] { boxAfterMs = sinceClick.nsecsElapsed() / 1.0e6; };
    childClick(u);
    sinceClick.start();
    QVERIFY(f.SoundAnswered());
    // How long a lookup through the share takes when it answers at once
    // (the time within which an answer counts is held to it).
    qInfo("the box came %.1f ms after the click", boxAfterMs);
    QVERIFY(QFile::rename(folder_.filePath(QStringLiteral("source/Slapper1.wav")),
                          folder_.filePath(QStringLiteral("source/sounds/Slapper1.wav"))));
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("System error : No such file or directory.")});
    QCOMPARE(value(), again + 1);
    f.form.reset();
}

namespace {

enum class Held
{
    Lookup,
    Decode,
    ModuleLoad,
};

} // namespace

Q_DECLARE_METATYPE(Held)

void TestShare::closingEndsTheProgram_data()
{
    QTest::addColumn<Held>("held");
    QTest::newRow("a lookup held by a share that stopped answering") << Held::Lookup;
    QTest::newRow("a decode held by reads that take 5 s each") << Held::Decode;
    QTest::newRow("the module's load held by reads that take 5 s each") << Held::ModuleLoad;
}

// Closed right after a carry whose lookup, decode or module load the share
// holds: the process ends within a second, with status 0.
void TestShare::closingEndsTheProgram()
{
    QFETCH(Held, held);
    const std::unique_ptr<Share> share = Mount();
    QVERIFY2(share, "the share did not mount (python3-fusepy, fuse3)");
    const QString mounted = folder_.filePath(QStringLiteral("share"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (held == Held::ModuleLoad) {
        // Looked for before the program's own module folder.
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), mounted + QStringLiteral("/lib"));
    }
    WindowProcess window(mounted, environment);
    QVERIFY(window.child.waitForStarted(10000));
    QVERIFY2(window.WaitFor("ready "), window.said.constData());

    switch (held) {
    case Held::Lookup:
        QVERIFY(share->Command("hang"));
        break;
    case Held::Decode:
        // The header is read at once; the samples, past it, are not.
        QVERIFY(share->Command("slow 5000 4096"));
        break;
    case Held::ModuleLoad:
        QVERIFY(share->Command("slow 5000 0"));
        break;
    }
    window.child.write("carry\n");
    QVERIFY2(window.WaitFor("carried", 10000), window.said.constData());
    if (held == Held::Decode) {
        // The file was found and handed to the sound thread, which is now
        // inside its first slow read.
        QTest::qWait(300);
    }

    std::optional<std::chrono::steady_clock::time_point> endedAt;
    QObject::connect(&window.child, &QProcess::finished, &window.child,
                     [&endedAt] { endedAt = std::chrono::steady_clock::now(); });
    window.child.write("close\n");
    QVERIFY2(window.WaitFor("closing at "), window.said.constData());
    const bool ended =
        window.child.state() == QProcess::NotRunning || window.child.waitForFinished(10000);
    if (!ended)
        window.child.kill();
    window.said += window.child.readAllStandardOutput();
    QVERIFY2(ended, "the program did not end after its window closed");
    QCOMPARE(window.child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.child.exitCode(), 0);
    // Through the C library's ordinary exit, unless a load held its lock.
    if (held != Held::ModuleLoad)
        QVERIFY2(window.said.contains("static destructors ran"), window.said.constData());
    const QRegularExpressionMatch closedAt =
        QRegularExpression(QStringLiteral("closing at (\\d+) ns"))
            .match(QString::fromUtf8(window.said));
    QVERIFY(closedAt.hasMatch() && endedAt.has_value());
    const double endedInMs =
        double(endedAt->time_since_epoch().count() - closedAt.captured(1).toLongLong()) / 1.0e6;
    qInfo("ended %.1f ms after closing", endedInMs);
    QVERIFY2(endedInMs < 1000,
             qPrintable(QStringLiteral("ended %1 ms after closing").arg(endedInMs)));
}

// A module that cannot be loaded (here one of its libraries is a file that
// is no library, on the slow share, before the system's folders) is said
// once, and the carries that follow neither wait for another try nor say it
// again.
void TestShare::aModuleThatCannotLoadIsNotTriedAtEachCarry()
{
    QDir source(folder_.filePath(QStringLiteral("source")));
    QVERIFY(source.mkpath(QStringLiteral("broken")));
    QFile broken(source.filePath(QStringLiteral("broken/libpulse.so.0")));
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(broken.write(QByteArray(8192, 'x')) == 8192);
    broken.close();

    const std::unique_ptr<Share> share = Mount();
    QVERIFY2(share, "the share did not mount (python3-fusepy, fuse3)");
    const QString mounted = folder_.filePath(QStringLiteral("share"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), mounted + QStringLiteral("/broken"));
    WindowProcess window(startFolder_, environment, true);
    QVERIFY(window.child.waitForStarted(10000));
    QVERIFY2(window.WaitFor("ready "), window.said.constData());
    QVERIFY(share->Command("slow 1000 0"));

    // The first carry starts the load, which fails a second later.
    window.child.write("carry\n");
    QVERIFY2(window.WaitFor("carried", 10000), window.said.constData());
    QTest::qWait(1500);
    double longestMs = 0;
    for (int i = 0; i < 8; ++i) {
        const qsizetype before = window.said.count("carried");
        QElapsedTimer timer;
        timer.start();
        window.child.write("carry\n");
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         window.said += window.child.readAllStandardOutput();
                         return window.said.count("carried") > before;
                     },
                     10000),
                 window.said.constData());
        longestMs = std::max(longestMs, timer.nsecsElapsed() / 1.0e6);
        QTest::qWait(100);
    }
    window.child.write("close\n");
    QVERIFY(window.child.waitForFinished(10000));
    window.said += window.child.readAllStandardOutput();
    QCOMPARE(window.child.exitCode(), 0);
    QCOMPARE(window.said.count("No carry sound"), 1);
    QVERIFY2(longestMs < 500, qPrintable(QStringLiteral("a carry took %1 ms").arg(longestMs)));
}

// A sound opened once and played later, as the exercises' are: a lookup the
// share answers too late for the play asked with it still serves a play that
// comes after it.
void TestShare::aLateLookupServesALaterPlay()
{
    const std::unique_ptr<Share> share = Mount();
    QVERIFY2(share, "the share did not mount (python3-fusepy, fuse3)");
    Recorder recorder;
    QVERIFY2(Records(recorder), "parec records nothing");
    QVERIFY(QDir::setCurrent(folder_.filePath(QStringLiteral("share"))));
    MediaPlayer player(QStringLiteral("sounds\\Slapper1.wav"));

    QVERIFY(share->Command("lag 200"));
    qsizetype start = recorder.Frames();
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    player.Open();
    player.Play();
    QTRY_VERIFY_WITH_TIMEOUT(!player.Answering(), 10000);
    QVERIFY(sinceOpen.elapsed() > std::chrono::milliseconds(AnswerWithin).count());
    QTest::qWait(1000);
    QVERIFY2(recorder.PeakSince(start) < kHeard, "a late lookup's own play was heard");
    QVERIFY(player.IsOpen());

    QVERIFY(share->Command("lag 0"));
    start = recorder.Frames();
    player.Play();
    QTRY_VERIFY2_WITH_TIMEOUT(recorder.PeakSince(start) > kHeard,
                              "a play after a late lookup was not heard", 5000);
}

QTEST_MAIN(TestShare)

#include "tst_share.moc"
