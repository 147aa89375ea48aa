// velbo_exercises_bench: what the exercises cost the window, each from its
// event to the repainted frame, against one frame of a 60 Hz screen and
// beside a bead click timed the same way in the same window and run.
//
//   build/bench/velbo_exercises_bench [--rounds N] [--windows N]
//   tests/with-x11.sh 1920x1080 build/bench/velbo_exercises_bench   (private Xvfb + openbox)
//   QT_QPA_PLATFORM=offscreen build/bench/velbo_exercises_bench
//
// It is built with everything else so that it keeps compiling, but ctest
// never runs it: its figures belong to the machine, not to the code alone.
//
// The window is the program's own (the same start as main.cpp), maximized,
// at 100%, with a settings file of its own holding a teacher's [Exercises]
// group with every default written out, and a fixed run of tasks
// (VELBO_EXERCISES_SEED, 29 unless set) so that two runs ask the same. Every
// input is a real event on the shown window (QTest keys and mouse presses
// and releases at a control's centre). What is timed runs from just before
// the event to the end of the first repaint that draws what the event
// changed, painted and flushed to the window system, with the event loop
// waiting for events between as the program's own loop does:
// - bead click (the baseline): a press and release on "u" with the
//   exercises off and the abacus empty, to the frame that draws the units
//   rod with its bead;
// - Ctrl+E, the first of the program: the exercises turned on for the first
//   time, before any other input: the settings file read on its worker, the
//   strip made and shown with its first task, to the frame that draws it;
// - Ctrl+E, the first in a window: the same in --windows (20) new windows
//   of the same process, each shown and settled first;
// - Ctrl+E, again: turned on once more after Ctrl+E turned them off;
// - "Avanti" after a done task: a click on it once the task on show has
//   been solved with real events (its plan's clicks, keys and digits, then
//   Ctrl+Enter), to the frame that draws the next task; the round's end
//   (the sixth "Avanti" of a round of five) is kept apart;
// - a new base: "+" or "-" (10 and 11 in turn) during a task, to the frame
//   that draws the new task in that base.
// "Draws the task" is the first repaint in which a label of the strip is
// painted with a text it did not have before the event (for Ctrl+E, any
// label of the strip, which was hidden). --rounds (100) of each measure in
// one window, one after another in every round. Between two inputs the
// window is left 30 ms to settle. The number labels, set by the refresh
// tick as after any change, follow within its 200 ms in both the exercises
// and the baseline and are not part of the figure.
#include "BenchCommon.h"
#include "ExerciseStrip.h"
#include "Exercises.h"
#include "Probe.h"
#include "Startup.h"
#include "Unit1.h"
#include "ViewSettings.h"
#include "WindowView.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One frame of a 60 Hz screen.
constexpr double FrameMs = 1000.0 / 60.0;
constexpr int SettleMs = 30;

using BenchCommon::Failure;
using BenchCommon::Median;
using BenchCommon::Worst;

struct Options
{
    int rounds = 100;
    int windows = 20;
};

Options ParseOptions(const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption rounds(QStringLiteral("rounds"),
                                    QStringLiteral("Rounds of the measures in one window."),
                                    QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption windows(QStringLiteral("windows"),
                                     QStringLiteral("New windows for the first Ctrl+E in each."),
                                     QStringLiteral("N"), QStringLiteral("20"));
    parser.addOptions({rounds, windows});
    Options o;
    bool roundsOk = false;
    bool windowsOk = false;
    if (parser.parse(args)) {
        o.rounds = parser.value(rounds).toInt(&roundsOk);
        o.windows = parser.value(windows).toInt(&windowsOk);
    }
    if (!roundsOk || !windowsOk || o.rounds <= 0 || o.windows <= 0 ||
        !parser.positionalArguments().isEmpty()) {
        throw Failure(QStringLiteral("usage: velbo_exercises_bench [--rounds N] [--windows N]"));
    }
    return o;
}

// Notes the paint events of one window while a measure runs: whether a
// widget that `wanted` accepts has been painted, and how many widgets in
// all. It watches the whole application, since the strip may not exist yet
// when its key is pressed; it is installed only while a measure runs.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget* window, std::function<bool(QWidget*)> wanted)
        : window_(window), wanted_(std::move(wanted))
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    bool wantedPainted = false;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->window() == window_) {
                ++paints;
                wantedPainted = wantedPainted || wanted_(widget);
            }
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<bool(QWidget*)> wanted_;
};

struct Frame
{
    double firstMs = -1.0;   // to the first repaint that draws the change
    double settledMs = -1.0; // to the last repaint that follows it
};

// Repaints closer together than this are one burst: a layout settling, a
// label's height following its new text. The refresh tick (200 ms) and the
// answer's blinking cursor come later.
constexpr double BurstGapMs = 5.0;

// From just before `input` to the end of the repaint that paints a widget
// `wanted` accepts (the first figure), and to the end of the last repaint
// of the burst it begins (the second); negative when nothing `wanted`
// accepts is painted within five seconds. The loop spins as the zoom's
// figure in velbo_bench does (BenchCommon::SpinUntil).
Frame ToFrame(QWidget* window, const std::function<void()>& input,
              std::function<bool(QWidget*)> wanted)
{
    PaintWatch watch(window, std::move(wanted));
    const std::int64_t t0 = Probe::NowNs();
    const auto since = [t0] { return double(Probe::NowNs() - t0) / 1e6; };
    input();
    Frame frame;
    int paints = watch.paints;
    double lastMs = paints > 0 ? since() : 0.0;
    // The end of the latest repaint, noted after each turn of the loop.
    const auto noted = [&] {
        if (watch.paints != paints) {
            paints = watch.paints;
            lastMs = since();
        }
    };
    if (!BenchCommon::SpinUntil([&] { return noted(), watch.wantedPainted; })) {
        return frame;
    }
    frame.firstMs = lastMs;
    BenchCommon::SpinUntil([&] { return noted(), since() - lastMs >= BurstGapMs; }, -1);
    frame.settledMs = lastMs;
    return frame;
}

void Settle(int ms = SettleMs)
{
    QTest::qWait(ms);
}

bool InStrip(QWidget* w)
{
    for (QWidget* p = w; p != nullptr; p = p->parentWidget()) {
        if (qobject_cast<ExerciseStrip*>(p) != nullptr) {
            return true;
        }
    }
    return false;
}

// The strip's labels as they read now.
QHash<QLabel*, QString> LabelTexts(ExerciseStrip* strip)
{
    QHash<QLabel*, QString> texts;
    for (QLabel* label : strip->findChildren<QLabel*>()) {
        texts.insert(label, label->text());
    }
    return texts;
}

// A label of the strip painted with a text it did not have in `before`.
std::function<bool(QWidget*)> NewText(ExerciseStrip* strip)
{
    return [before = LabelTexts(strip)](QWidget* w) {
        auto* label = qobject_cast<QLabel*>(w);
        return label != nullptr && InStrip(label) && before.contains(label) &&
               before.value(label) != label->text();
    };
}

// The program's window, shown as main.cpp shows it: the kept view read
// while the window is made, here 100% and maximized.
class Window
{
public:
    Window() : settings_(std::make_unique<ViewSettings>())
    {
        settings_->StartReading();
        form_ = std::make_unique<TForm1>();
        Form1 = form_.get();
        form_->View().ShowAsLeft(settings_.get());
        form_->activateWindow();
        if (!QTest::qWaitForWindowExposed(form_.get())) {
            throw Failure(QStringLiteral("the window never showed"));
        }
        if (!QTest::qWaitForWindowActive(form_.get())) {
            // The inputs go to the window directly; only the focus frame differs.
            std::fprintf(stderr, "velbo_exercises_bench: the window did not become active\n");
        }
        // Past the window manager's placement and the refresh's first ticks.
        Settle(300);
    }
    ~Window() { Form1 = nullptr; }

    TForm1& Form() const { return *form_; }
    QWindow* Handle() const { return form_->windowHandle(); }
    template <typename T = QWidget> T* Control(const char* name) const
    {
        T* w = form_->findChild<T*>(QString::fromLatin1(name));
        if (w == nullptr) {
            throw Failure(QStringLiteral("no control ") + QLatin1String(name));
        }
        return w;
    }
    Exercises* Part() const { return form_->ExercisesPart(); }
    ExerciseStrip* Strip() const { return Part() != nullptr ? Part()->Strip() : nullptr; }
    bool StripShown() const { return Strip() != nullptr && Strip()->isVisible(); }

    // Scrolled to, as a user would, when the window is too narrow for the
    // strip (the offscreen platform's 800 pixels); untimed.
    void Reveal(QWidget* w) const
    {
        Control<QScrollArea>("FormScroll")->ensureWidgetVisible(w);
        QCoreApplication::processEvents();
    }

    // A press and a release at the widget's centre, on the window.
    void Click(QWidget* w) const
    {
        const QPoint at = w->mapTo(form_.get(), w->rect().center());
        QTest::mousePress(Handle(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(Handle(), Qt::LeftButton, {}, at);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const
    {
        QTest::keyClick(Handle(), key, modifiers);
    }

    Frame Timed(const std::function<void()>& input, std::function<bool(QWidget*)> wanted) const
    {
        return ToFrame(form_.get(), input, std::move(wanted));
    }

    // Ctrl+E, timed to the frame that draws the strip, which was hidden.
    Frame TurnOn() const
    {
        const Frame frame =
            Timed([this] { Key(Qt::Key_E, Qt::ControlModifier); },
                  [](QWidget* w) { return qobject_cast<QLabel*>(w) && InStrip(w); });
        return StripShown() ? frame : Frame();
    }

    // Builds the task's target with real events, as its plan says, and
    // checks it with Ctrl+Enter; untimed.
    void Solve() const
    {
        const ExerciseTask task = Part()->Round().Task();
        static const char* const buttons[] = {"Button1", "Button2", "Button3"};
        static const char* const rods[] = {"Image1", "Image2", "Image3"};
        for (const ExerciseStep& step : ShowMePlan(task)) {
            if (step.What == ExerciseStep::Action::Digit) {
                QTest::keyClick(Strip()->AnswerField(), step.Digit);
                continue;
            }
            auto* button = Control<QPushButton>(buttons[int(step.On)]);
            // A carry from "u" greys it for half a second.
            if (!QTest::qWaitFor([button] { return button->isEnabled(); }, 5000)) {
                throw Failure(QStringLiteral("a bead button stayed greyed"));
            }
            Click(step.What == ExerciseStep::Action::Bead ? static_cast<QWidget*>(button)
                                                          : Control(rods[int(step.On)]));
            QCoreApplication::processEvents();
        }
        Key(Qt::Key_Return, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }

private:
    std::unique_ptr<ViewSettings> settings_;
    std::unique_ptr<TForm1> form_;
};

using Frames = std::vector<Frame>;

struct Figures
{
    Frames bead;
    Frames beadInTask;
    Frames firstOfProgram;
    Frames firstInWindow;
    Frames again;
    Frames next;
    Frames roundEnd;
    Frames base;
    int failures = 0;
    QString platform;
    QString screen;
    QString size;
};

void Keep(Frames& into, const Frame& frame, bool done, int& failures)
{
    if (done && frame.firstMs >= 0.0) {
        into.push_back(frame);
    } else {
        ++failures;
    }
}

void MeasureRounds(const Window& w, int rounds, Figures& out)
{
    TForm1& form = w.Form();
    auto* u = w.Control<QPushButton>("Button1");
    auto* reset = w.Control<QPushButton>("Button4");
    auto* unitsRod = w.Control("Image1");
    const auto isUnitsRod = [unitsRod](QWidget* x) { return x == unitsRod; };
    // The first press loads the sound's module: not a bead click's cost.
    w.Click(u);
    Settle(500);

    for (int r = 0; r < rounds; ++r) {
        // The baseline, with the exercises off and the abacus empty.
        w.Click(reset);
        Settle();
        const Frame bead = w.Timed([&] { w.Click(u); }, isUnitsRod);
        Keep(out.bead, bead, form.Abacus.UnitsCount == 1, out.failures);
        Settle();

        Keep(out.again, w.TurnOn(), true, out.failures);
        Settle();
        // A round left at its end goes on to the next one first.
        if (w.Part()->Round().Over()) {
            w.Reveal(w.Strip()->NextButton());
            w.Click(w.Strip()->NextButton());
            Settle();
        }

        const ExerciseRound& round = w.Part()->Round();
        // During a task that leaves the abacus and the base to the child: a
        // bead, as beside the strip, then a new base.
        if (round.Task().Kind != ExerciseKind::Read && !round.Done()) {
            const AbacusState before = form.Abacus;
            if (u->isEnabled() && before.UnitsCount < before.Base - 1) {
                const Frame bead = w.Timed([&] { w.Click(u); }, isUnitsRod);
                Keep(out.beadInTask, bead, form.Abacus.UnitsCount == before.UnitsCount + 1,
                     out.failures);
                Settle();
            }
            const std::int32_t base = form.Abacus.Base == 10 ? 11 : 10;
            const Frame task = w.Timed([&] { w.Key(base == 11 ? Qt::Key_Plus : Qt::Key_Minus); },
                                       NewText(w.Strip()));
            Keep(out.base, task, form.Abacus.Base == base, out.failures);
            Settle();
        }

        if (!round.Done()) {
            w.Solve();
            Settle();
        }
        if (!round.Done()) {
            throw Failure(QStringLiteral("a task was not solved by its own plan"));
        }
        const int number = round.Number();
        w.Reveal(w.Strip()->NextButton());
        const Frame next = w.Timed([&] { w.Click(w.Strip()->NextButton()); }, NewText(w.Strip()));
        if (round.Over()) {
            Keep(out.roundEnd, next, true, out.failures);
        } else {
            Keep(out.next, next, round.Number() != number && !round.Done(), out.failures);
        }
        Settle();

        // Escape rather than Ctrl+E: the answer field, which has the
        // focus in "Che numero è?", takes Ctrl+E as the end of its line.
        w.Key(Qt::Key_Escape);
        Settle();
        if (w.StripShown()) {
            throw Failure(QStringLiteral("Escape did not leave the exercises"));
        }
    }
}

std::vector<double> Settled(const Frames& frames)
{
    std::vector<double> ms;
    for (const Frame& f : frames) {
        ms.push_back(f.settledMs);
    }
    return ms;
}

std::vector<double> First(const Frames& frames)
{
    std::vector<double> ms;
    for (const Frame& f : frames) {
        ms.push_back(f.firstMs);
    }
    return ms;
}

// Velbo's figures against one frame and against the bead click's.
void Row(const char* what, const Frames& frames, double bead)
{
    if (frames.empty()) {
        std::printf("%-44s %s\n", what, "no figure");
        return;
    }
    const std::vector<double> settled = Settled(frames);
    const long within =
        std::count_if(settled.begin(), settled.end(), [](double m) { return m <= FrameMs; });
    const double median = Median(settled);
    std::printf("%-44s %7.2f %8.2f %7.2f %7.2f %5ld of %-4zu %6.2f\n", what, Median(First(frames)),
                median, Worst(settled), median / FrameMs, within, settled.size(),
                bead > 0 ? median / bead : 0.0);
}

int Run(const Options& o, const QString& platform)
{
    Figures out;
    {
        // The program's first Ctrl+E comes before any other input.
        Window w;
        const QSize screen = w.Handle()->screen()->size();
        out.platform = QGuiApplication::platformName();
        out.screen = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        out.size = QStringLiteral("%1x%2").arg(w.Form().width()).arg(w.Form().height());
        Keep(out.firstOfProgram, w.TurnOn(), true, out.failures);
        Settle();
        w.Key(Qt::Key_E, Qt::ControlModifier);
        Settle();
        MeasureRounds(w, o.rounds, out);
    }
    for (int i = 0; i < o.windows; ++i) {
        Window w;
        Keep(out.firstInWindow, w.TurnOn(), true, out.failures);
        Settle();
    }

    std::printf("The exercises to the repainted frame (velbo_exercises_bench --rounds %d "
                "--windows %d)\n",
                o.rounds, o.windows);
    BenchCommon::PrintMachine();
    std::printf("platform  %s (asked for %s), screen %s, window %s\n", qPrintable(out.platform),
                qPrintable(platform), qPrintable(out.screen), qPrintable(out.size));
    std::printf("tasks     VELBO_EXERCISES_SEED=%s\n\n",
                qPrintable(qEnvironmentVariable("VELBO_EXERCISES_SEED")));
    const double bead = Median(Settled(out.bead));
    std::printf("%-44s %7s %8s %7s %7s %12s %6s\n", "input to repainted frame, ms", "first",
                "settled", "worst", "/frame", "within frame", "/bead");
    Row("bead click on \"u\", exercises off: baseline", out.bead, bead);
    Row("bead click on \"u\" during a task", out.beadInTask, bead);
    Row("Ctrl+E, the program's first", out.firstOfProgram, bead);
    Row("Ctrl+E, the first in a new window", out.firstInWindow, bead);
    Row("Ctrl+E, again", out.again, bead);
    Row("\"Avanti\" after a done task, the next task", out.next, bead);
    Row("a new base during a task (10 and 11)", out.base, bead);
    Row("\"Avanti\" to the round's end", out.roundEnd, bead);
    std::printf("first and settled are medians; worst, /frame (the settled median over one "
                "frame),\nwithin frame (settled within %.1f ms, one frame at 60 Hz) and /bead "
                "(settled\nmedians) are of the settled frame\n",
                FrameMs);
    if (out.failures > 0) {
        std::printf("FAILED: %d inputs did not do what was expected (left out above)\n",
                    out.failures);
    }
    return out.failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    const QString platform = BenchCommon::ChoosePlatform();
    // A settings file of the bench's own, never the user's: the view at
    // 100% and maximized, and a teacher's exercises with every default
    // written out.
    QTemporaryDir config;
    if (!config.isValid() || !QDir(config.path()).mkpath(QStringLiteral("velbo"))) {
        std::fprintf(stderr, "velbo_exercises_bench: no folder for the settings file\n");
        return 1;
    }
    {
        QFile file(config.filePath(QStringLiteral("velbo/velbo.conf")));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("[View]\nFullScreen=false\nZoom=100\n\n"
                       "[Exercises]\nKinds=show,value,read,add,take\nTasks=5\nLevel=0\n"
                       "HideNumbers=false\nSounds=true\n") < 0) {
            std::fprintf(stderr, "velbo_exercises_bench: the settings file cannot be written\n");
            return 1;
        }
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    if (qEnvironmentVariableIsEmpty("VELBO_EXERCISES_SEED")) {
        qputenv("VELBO_EXERCISES_SEED", "29");
    }
    int status = 1;
    try {
        QApplication app(argc, argv);
        Startup::PrepareApplication(app);
        status = Run(ParseOptions(QCoreApplication::arguments()), platform);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velbo_exercises_bench: %s\n", e.what());
    }
    return status;
}
