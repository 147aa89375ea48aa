// velbo_bench: Velbo measured side by side with bare Qt windows, on this
// machine and window system, in one run of about half a minute.
//
//   build/bench/velbo_bench [--reps N] [--idle SECONDS] [--carries N] [--hold MS] [--zooms N]
//   tests/with-x11.sh 1280x1024 build/bench/velbo_bench     (private Xvfb + openbox)
//   QT_QPA_PLATFORM=offscreen build/bench/velbo_bench
//
// The platform plugin is QT_QPA_PLATFORM when set, else xcb with a DISPLAY
// and offscreen without one; the children get the same. It is built with
// everything else so that it keeps compiling, but ctest never runs it: its
// figures belong to the machine, not to the code alone.
//
// What the figures are:
// - Start-up: from just before this driver starts a child process to the
//   moment the child's maximized window has had its first frame painted and
//   flushed to the window system (FirstFrame in Probe.cpp). The Velbo child
//   (FormChild.cpp) is the program's main(); the baseline (BareChild.cpp) is
//   a bare QWidget shown maximized, linking Qt Widgets only. Median of --reps
//   (21) starts of each, alternating, after one unmeasured start of each so
//   that both find their libraries in the page cache.
// - Peak memory: VmHWM of those children at their first frame (median), and
//   of the idle children at their end.
// - Idle CPU: user + system time of a child over --idle (10) seconds, from
//   one second after its first frame, with Velbo's 200 ms refresh ticking.
//   The baselines are bare windows whose 200 ms timer calls QLabel::setText
//   at every tick, with the same text or with a new one. The three children
//   run side by side; the window system's own work for them is not counted.
// - Label repaints: paint events of Velbo's two number labels during that
//   idle time. The refresh must not repaint what has not changed: 0 expected.
// - Carry click, in this process, from the build folder so that every carry
//   really looks up sounds/Slapper1.wav: UnitsCount set to 9 (base
//   10), then a real click (QTest press and release on the window at the
//   centre of "u", the button held down --hold (5) ms in between, the event
//   loop running: a child's click lasts a tenth of a second or so, and the
//   sound's code is loaded at the press). "Handler" runs from the button's
//   released() signal to the end of its clicked() handlers: the carry with
//   the sound's Open() and Play(). "Whole click" is what QTest takes for the
//   press and the release and the events they leave pending, the repaint
//   among them, without the hold. An untimed RESET
//   follows each. The baseline is an ordinary bead click (UnitsCount 0),
//   alternating with the carries. Open() and Play() only leave requests for
//   the sound thread, whose answer comes after the click. Measured twice in the run: with the
//   sound server the run was given, then with none.
// - Zoom key to frame, in this process: the maximized window with beads on
//   all three rods and the lit arrows, at 250%; from just before a Ctrl and
//   plus (QTest on the window) to the end of the repaint it leads to (the
//   window's update request handled: painted and flushed to the window
//   system), at 300%; the zoom is set back to 250% untimed. Against Space
//   on "u" at 300%, timed the same way: a bead's frame at that zoom (the
//   units rod emptied untimed before it). --zooms (200) times each.
#include "BenchCommon.h"
#include "MediaPlayer.h"
#include "Probe.h"
#include "Unit1.h"
#include "WindowView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Fields = QHash<QString, QString>;

using BenchCommon::Failure;
using BenchCommon::Median;
using BenchCommon::Worst;

struct Options
{
    int reps = 21;
    int idleSeconds = 10;
    int carries = 1000;
    int holdMs = 5;
    int zooms = 200;
};

Options ParseOptions(const QStringList& args)
{
    Options o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        bool ok = i + 1 < args.size();
        const int value = ok ? args[i + 1].toInt(&ok) : 0;
        if (ok && value >= 0 && args[i] == QLatin1String("--hold")) {
            o.holdMs = value;
            ++i;
            continue;
        }
        ok = ok && value > 0;
        if (ok && args[i] == QLatin1String("--reps")) {
            o.reps = value;
        } else if (ok && args[i] == QLatin1String("--idle")) {
            o.idleSeconds = value;
        } else if (ok && args[i] == QLatin1String("--carries")) {
            o.carries = value;
        } else if (ok && args[i] == QLatin1String("--zooms")) {
            o.zooms = value;
        } else {
            throw Failure(QStringLiteral("usage: velbo_bench [--reps N] [--idle SECONDS] "
                                         "[--carries N] [--hold MS] [--zooms N]"));
        }
        ++i;
    }
    return o;
}

// The child's standard error is shown only when it fails: Qt's start-up
// warnings would otherwise break up the table.
std::unique_ptr<QProcess> NewChild(const char* program)
{
    auto child = std::make_unique<QProcess>();
    child->setProgram(QDir(QCoreApplication::applicationDirPath()).filePath(program));
    return child;
}

std::unique_ptr<QProcess> StartChild(const char* program, const QStringList& arguments)
{
    auto child = NewChild(program);
    child->setArguments(arguments);
    child->start();
    return child;
}

Fields FinishChild(QProcess& child, int timeoutMs)
{
    const QString name = QFileInfo(child.program()).fileName() + QLatin1Char(' ') +
                         child.arguments().join(QLatin1Char(' '));
    if (!child.waitForFinished(timeoutMs) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        child.kill();
        std::fprintf(stderr, "%s", child.readAllStandardError().constData());
        throw Failure(QStringLiteral("child failed: ") + name + QStringLiteral(": ") +
                      child.errorString());
    }
    Fields fields;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("velbo-bench ")) {
            continue;
        }
        for (const QByteArray& pair : line.split(' ').mid(1)) {
            const qsizetype eq = pair.indexOf('=');
            fields.insert(QString::fromUtf8(pair.left(eq)), QString::fromUtf8(pair.mid(eq + 1)));
        }
    }
    if (fields.isEmpty()) {
        throw Failure(QStringLiteral("child reported nothing: ") + name);
    }
    return fields;
}

double Best(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Velbo's figure, then the baseline's; the ratio is Velbo over baseline.
void Row(const char* what, double velbo, double base, const char* unit, const char* baseline)
{
    char ratio[16] = "-";
    if (base > 0.0) {
        std::snprintf(ratio, sizeof ratio, "%.2f", velbo / base);
    }
    std::printf("%-38s %9.2f %-3s %9.2f %-3s %6s  %s\n", what, velbo, unit, base, unit, ratio,
                baseline);
}

enum Kind
{
    Velbo,
    Bare
};

struct StartupFigures
{
    std::vector<double> ms[2];
    std::vector<double> rssMiB[2];
    Fields last[2];
};

StartupFigures MeasureStartup(int reps)
{
    static const char* const programs[2] = {"velbo_bench_form", "velbo_bench_bare"};
    StartupFigures out;
    for (int r = -1; r < reps; ++r) {
        for (int kind : {Velbo, Bare}) {
            auto child = NewChild(programs[kind]);
            // Read last, so that the figure holds nothing of the driver's own set-up.
            const std::int64_t t0 = Probe::NowNs();
            child->setArguments({QStringLiteral("startup"), QString::number(t0)});
            child->start();
            const Fields f = FinishChild(*child, 60'000);
            if (r < 0) {
                continue;
            }
            out.ms[kind].push_back(f.value(QStringLiteral("frame_ms")).toDouble());
            out.rssMiB[kind].push_back(f.value(QStringLiteral("rss_kb")).toDouble() / 1024.0);
            out.last[kind] = f;
        }
    }
    return out;
}

struct IdleFigures
{
    Fields velbo;
    Fields same;
    Fields changing;
};

IdleFigures MeasureIdle(int seconds)
{
    const QString s = QString::number(seconds);
    const QString idle = QStringLiteral("idle");
    auto same = StartChild("velbo_bench_bare", {idle, s, QStringLiteral("same")});
    auto changing = StartChild("velbo_bench_bare", {idle, s, QStringLiteral("changing")});
    // Last, so that under a window manager Velbo's window is the one on top.
    auto velbo = StartChild("velbo_bench_form", {idle, s});
    const int timeoutMs = (seconds + 60) * 1000;
    IdleFigures out;
    out.same = FinishChild(*same, timeoutMs);
    out.changing = FinishChild(*changing, timeoutMs);
    out.velbo = FinishChild(*velbo, timeoutMs);
    return out;
}

struct ClickFigures
{
    // Indexed by carry: 0 for the bead click, 1 for the carry; microseconds.
    std::vector<double> handlerUs[2];
    std::vector<double> wholeUs[2];
    int failures = 0;
    QString audio;
    QString sound;
};

ClickFigures MeasureClicks(int count, int holdMs)
{
    ClickFigures out;
    // The window looks for its sound relative to the working folder first.
    const QString soundName = QStringLiteral("sounds/Slapper1.wav");
    if (!QDir::setCurrent(QStringLiteral(VELBO_BENCH_SOUND_DIR)) || !QFileInfo::exists(soundName)) {
        throw Failure(QStringLiteral("no sounds/Slapper1.wav in " VELBO_BENCH_SOUND_DIR));
    }
    out.sound = QFileInfo(soundName).absoluteFilePath();
    {
        // A sound that fails to open would stop the run at a modal error box.
        MediaPlayer check(QStringLiteral("sounds\\Slapper1.wav"));
        QString error;
        QObject::connect(&check, &MediaPlayer::answered, &check,
                         [&error](quint64, const QString& text) { error = text; });
        check.Open();
        if (!QTest::qWaitFor([&check] { return !check.Answering(); }, 10000) || !error.isEmpty()) {
            throw Failure(QStringLiteral("the carry sound does not open: ") + error);
        }
    }
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    out.audio = server.isEmpty() ? QStringLiteral("the session's sound server")
                                 : QStringLiteral("PULSE_SERVER=") + server;

    TForm1 form;
    Form1 = &form;
    form.showMaximized();
    form.activateWindow();
    if (!QTest::qWaitForWindowExposed(&form)) {
        Form1 = nullptr;
        throw Failure(QStringLiteral("the window never showed"));
    }
    if (!QTest::qWaitForWindowActive(&form)) {
        // The clicks go to the window directly; only the focus frame differs.
        std::fprintf(stderr, "velbo_bench: the window did not become active\n");
    }
    auto* u = form.findChild<QPushButton*>(QStringLiteral("Button1"));
    auto* reset = form.findChild<QPushButton*>(QStringLiteral("Button4"));
    QWindow* window = form.windowHandle();
    const QPoint at = u->mapTo(&form, u->rect().center());

    std::int64_t releasedNs = 0;
    std::int64_t handledNs = 0;
    QObject::connect(u, &QPushButton::released, &form, [&] { releasedNs = Probe::NowNs(); });
    // Connected after the window's own handler, so it runs once that is done.
    QObject::connect(u, &QPushButton::clicked, &form, [&] { handledNs = Probe::NowNs(); });

    for (int i = 0; i < count; ++i) {
        for (int carry : {0, 1}) {
            form.Abacus.UnitsCount = carry ? 9 : 0;
            releasedNs = handledNs = 0;
            const std::int64_t t0 = Probe::NowNs();
            QTest::mousePress(window, Qt::LeftButton, {}, at);
            const std::int64_t pressedNs = Probe::NowNs() - t0;
            if (holdMs > 0)
                QTest::qWait(holdMs);
            const std::int64_t t1 = Probe::NowNs();
            QTest::mouseRelease(window, Qt::LeftButton, {}, at);
            const std::int64_t t2 = Probe::NowNs();
            // The carry's disabling of "u" is not checked: the release tick
            // of an earlier carry may enable it again within the click.
            const bool counted = carry ? form.Abacus.UnitsCount == 0 && form.Abacus.TensCount == 1
                                       : form.Abacus.UnitsCount == 1;
            if (counted && releasedNs > 0 && handledNs >= releasedNs) {
                out.handlerUs[carry].push_back(double(handledNs - releasedNs) / 1e3);
                out.wholeUs[carry].push_back(double(pressedNs + (t2 - t1)) / 1e3);
            } else {
                ++out.failures;
            }
            reset->click();
            QCoreApplication::processEvents();
        }
    }
    Form1 = nullptr;
    return out;
}

// Watches a top-level widget for the update request that repaints it.
class RepaintWatch : public QObject
{
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest) {
            seen = true;
        }
        return false;
    }
};

struct ZoomFigures
{
    // 0: Space on "u" at 300%, a bead; 1: Ctrl and plus, 250% to 300%.
    std::vector<double> ms[2];
    int failures = 0;
};

ZoomFigures MeasureZoom(int count)
{
    ZoomFigures out;
    TForm1 form;
    form.showMaximized();
    form.activateWindow();
    if (!QTest::qWaitForWindowExposed(&form)) {
        throw Failure(QStringLiteral("the window never showed"));
    }
    if (!QTest::qWaitForWindowActive(&form)) {
        // The keys go to the window directly; only the focus frame differs.
        std::fprintf(stderr, "velbo_bench: the window did not become active\n");
    }
    form.Abacus = AbacusState{5, 7, 3, 10};
    for (int k = 1; k <= 7; ++k) {
        form.DrawBead(Rod::Units, k, QColor(255, 0, 0));
        form.DrawBead(Rod::Tens, k, QColor(0, 0, 255));
        form.DrawBead(Rod::Hundreds, k, QColor(0, 128, 0));
    }
    form.findChild<QWidget*>(QStringLiteral("Image8"))->setVisible(true);
    form.findChild<QWidget*>(QStringLiteral("Image10"))->setVisible(true);
    QWindow* window = form.windowHandle();
    // Qt posts a widget window's update request to its top-level widget.
    RepaintWatch watch;
    form.installEventFilter(&watch);
    // From the key to the end of the next update request: the frame.
    const auto timed = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::qWait(20);
        watch.seen = false;
        const std::int64_t t0 = Probe::NowNs();
        QTest::keyClick(window, key, modifiers);
        BenchCommon::SpinUntil([&] { return watch.seen; });
        return double(Probe::NowNs() - t0) / 1e6;
    };
    for (int i = 0; i < count; ++i) {
        form.View().SetZoomPercent(250);
        const double zoomMs = timed(Qt::Key_Plus, Qt::ControlModifier);
        if (form.View().ZoomPercent() == 300) {
            out.ms[1].push_back(zoomMs);
        } else {
            ++out.failures;
        }
        form.ClearRod(Rod::Units);
        const double beadMs = timed(Qt::Key_Space, Qt::NoModifier);
        if (form.Abacus.UnitsCount == 1) {
            out.ms[0].push_back(beadMs);
        } else {
            ++out.failures;
        }
    }
    form.removeEventFilter(&watch);
    return out;
}

QString Paints(const Fields& f, const char* key)
{
    return f.value(QString::fromLatin1(key))
        .replace(QLatin1Char(':'), QLatin1Char(' '))
        .replace(QLatin1Char(','), QStringLiteral(", "));
}

// Whether every count in "name:n,name:n" is zero.
bool NoPaints(const QString& counts)
{
    const QStringList parts = counts.split(QLatin1Char(','));
    return std::all_of(parts.begin(), parts.end(),
                       [](const QString& p) { return p.section(QLatin1Char(':'), 1) == "0"; });
}

double Number(const Fields& f, const char* key, double scale = 1.0)
{
    return f.value(QString::fromLatin1(key)).toDouble() * scale;
}

int Run(const Options& o, const QString& platform)
{
    const StartupFigures start = MeasureStartup(o.reps);
    std::printf("Velbo against bare Qt windows (velbo_bench --reps %d --idle %d --carries %d "
                "--hold %d --zooms %d)\n",
                o.reps, o.idleSeconds, o.carries, o.holdMs, o.zooms);
    BenchCommon::PrintMachine();
    const auto frame = [&](Kind kind) {
        const Fields& f = start.last[kind];
        return f.value(QStringLiteral("size")) + QStringLiteral(" (maximized: ") +
               f.value(QStringLiteral("maximized")) + QLatin1Char(')');
    };
    std::printf("platform  %s (asked for %s), screen %s\n",
                qPrintable(start.last[Velbo].value(QStringLiteral("platform"))),
                qPrintable(platform),
                qPrintable(start.last[Velbo].value(QStringLiteral("screen"))));
    std::printf("1st frame Velbo %s, bare %s\n", qPrintable(frame(Velbo)), qPrintable(frame(Bare)));
    std::fflush(stdout);

    const IdleFigures idle = MeasureIdle(o.idleSeconds);
    // With the sound server the run was given (the session's, or the one
    // PULSE_SERVER names), then with none at all.
    ClickFigures withServer = MeasureClicks(o.carries, o.holdMs);
    qputenv("PULSE_SERVER", "unix:/nonexistent/velbo-bench");
    ClickFigures noServer = MeasureClicks(o.carries, o.holdMs);
    noServer.audio = QStringLiteral("no server (PULSE_SERVER leads nowhere)");
    const ZoomFigures zoom = MeasureZoom(o.zooms);
    std::printf("audio     %s, then %s\n", qPrintable(withServer.audio),
                qPrintable(noServer.audio));
    std::printf("sound     %s\n\n", qPrintable(withServer.sound));

    const QByteArray reps = QByteArray::number(o.reps);
    const QByteArray secs = QByteArray::number(o.idleSeconds);
    std::printf("%-38s %13s %13s %6s  %s\n", "", "Velbo", "baseline", "ratio", "baseline is");
    Row(QByteArray("start-up to first frame, median of " + reps).constData(),
        Median(start.ms[Velbo]), Median(start.ms[Bare]), "ms", "bare QWidget, maximized");
    Row("  fastest start-up", Best(start.ms[Velbo]), Best(start.ms[Bare]), "ms", "");
    Row("  slowest start-up", Worst(start.ms[Velbo]), Worst(start.ms[Bare]), "ms", "");
    Row("peak RSS at first frame, median", Median(start.rssMiB[Velbo]), Median(start.rssMiB[Bare]),
        "MiB", "bare QWidget, maximized");
    Row(QByteArray("CPU user+sys in " + secs + " s idle").constData(), Number(idle.velbo, "cpu_ms"),
        Number(idle.same, "cpu_ms"), "ms", "+ label, setText(same text) every 200 ms");
    Row(QByteArray("CPU user+sys in " + secs + " s idle").constData(), Number(idle.velbo, "cpu_ms"),
        Number(idle.changing, "cpu_ms"), "ms", "+ label, setText(new text) every 200 ms");
    Row(QByteArray("peak RSS after " + secs + " s idle").constData(),
        Number(idle.velbo, "rss_kb", 1 / 1024.0), Number(idle.same, "rss_kb", 1 / 1024.0), "MiB",
        "+ label, setText(same text) every 200 ms");

    int failures = 0;
    for (const ClickFigures* clicks : {&withServer, &noServer}) {
        std::printf("\n%-38s %13s %13s %6s\n",
                    QByteArray("click on \"u\", " + QByteArray::number(o.carries) + " of each, " +
                               (clicks == &withServer ? "with the server" : "without a server"))
                        .constData(),
                    "carry", "bead click", "ratio");
        Row("handler, median", Median(clicks->handlerUs[1]), Median(clicks->handlerUs[0]), "us",
            "");
        Row("handler, worst", Worst(clicks->handlerUs[1]), Worst(clicks->handlerUs[0]), "us", "");
        Row("whole click, median", Median(clicks->wholeUs[1]), Median(clicks->wholeUs[0]), "us",
            "");
        Row("whole click, worst", Worst(clicks->wholeUs[1]), Worst(clicks->wholeUs[0]), "us", "");
        if (clicks->failures > 0) {
            std::printf("FAILED: %d clicks did not count as expected (left out above)\n",
                        clicks->failures);
        }
        failures += clicks->failures;
    }

    std::printf(
        "\n%-38s %13s %13s %6s\n",
        QByteArray("zoom and bead keys, " + QByteArray::number(o.zooms) + " of each").constData(),
        "250 to 300%", "bead at 300%", "ratio");
    Row("key to repainted frame, median", Median(zoom.ms[1]), Median(zoom.ms[0]), "ms", "");
    Row("key to repainted frame, worst", Worst(zoom.ms[1]), Worst(zoom.ms[0]), "ms", "");
    if (zoom.failures > 0) {
        std::printf("FAILED: %d zoom keys did not zoom as expected (left out above)\n",
                    zoom.failures);
    }
    failures += zoom.failures;

    const QString velboPaints = idle.velbo.value(QStringLiteral("paints_idle"));
    const bool quiet = NoPaints(velboPaints);
    std::printf("\nnumber-label repaints in %d s idle, after the first frame and a second:\n",
                o.idleSeconds);
    std::printf("  Velbo     %s  -> %s (before: %s)\n",
                qPrintable(Paints(idle.velbo, "paints_idle")),
                quiet ? "OK, nothing repainted" : "FAILED, expected none",
                qPrintable(Paints(idle.velbo, "paints_before")));
    std::printf("  baseline  same text: %s, new text: %s\n",
                qPrintable(Paints(idle.same, "paints_idle")),
                qPrintable(Paints(idle.changing, "paints_idle")));
    return quiet && failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // The children inherit it.
    const QString platform = BenchCommon::ChoosePlatform();
    int status = 1;
    try {
        // The carries are measured in this process, on the same platform.
        QApplication app(argc, argv);
        status = Run(ParseOptions(QCoreApplication::arguments()), platform);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velbo_bench: %s\n", e.what());
    }
    return status;
}
