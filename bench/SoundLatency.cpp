// velbo_sound_bench: from a carry click to its sound at the sound server's
// output, held against the server's own latency for the same sample.
//
//   tests/sound/with-sound-server.sh pulseaudio build/bench/velbo_sound_bench [--carries N]
//   tests/sound/with-sound-server.sh pipewire build/bench/velbo_sound_bench
//
// Run inside with-sound-server.sh, which gives a private server whose null
// sink "velbo_null" is recorded here from its monitor (tests/sound/Recorder.h,
// at 5 ms latency), each frame stamped by its chunk's arrival; the same clock
// and the same reckoning serve both sides, so what the recording path adds
// is added to both.
// - Velbo: the window on the offscreen platform, run from the build folder;
//   UnitsCount set one short of the base, then a real click on "u" (QTest
//   press and release). Timed from just before the press to the first
//   sample above a tenth of the sound's peak, then an untimed RESET.
// - Baseline: the same sound file uploaded once to the server's cache by
//   `pactl upload-sample`, then played by a libpulse client that is already
//   connected (pa_context_play_sample on a threaded main loop), timed the
//   same way. This is the least any client can wait for that sample.
// The two alternate, 600 ms apart, --carries (100) of each.
#include "FormFixture.h"
#include "sound/Recorder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <pulse/pulseaudio.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = Recorder::kRate;

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Milliseconds from `from` to the first sample above `threshold` that
// `recorder` records after it, waiting up to a second for it.
std::optional<double> OnsetAfter(const Recorder& recorder, Clock::time_point from, float threshold)
{
    qsizetype i = recorder.FrameAt(from);
    std::optional<double> found;
    // found tells whether it came in time.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            for (; i < recorder.Frames(); ++i) {
                if (std::abs(recorder.At(i)) > threshold) {
                    found = std::chrono::duration<double, std::milli>(recorder.TimeOf(i) - from)
                                .count();
                    return true;
                }
            }
            return false;
        },
        1000));
    return found;
}

// A libpulse client already connected, for the baseline.
class DirectClient
{
public:
    DirectClient()
    {
        loop_ = pa_threaded_mainloop_new();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "velbo_sound_bench");
        pa_context_set_state_callback(
            context_,
            [](pa_context*, void* loop) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
            },
            loop_);
        pa_threaded_mainloop_lock(loop_);
        pa_threaded_mainloop_start(loop_);
        pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) &&
               pa_context_get_state(context_) != PA_CONTEXT_READY)
            pa_threaded_mainloop_wait(loop_);
        const bool ready = pa_context_get_state(context_) == PA_CONTEXT_READY;
        pa_threaded_mainloop_unlock(loop_);
        if (!ready)
            throw Failure("the baseline client could not connect");
    }
    ~DirectClient()
    {
        pa_threaded_mainloop_stop(loop_);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
    }
    void Play(const char* name)
    {
        pa_threaded_mainloop_lock(loop_);
        if (pa_operation* o = pa_context_play_sample(context_, name, nullptr, PA_VOLUME_INVALID,
                                                     nullptr, nullptr))
            pa_operation_unref(o);
        pa_threaded_mainloop_unlock(loop_);
    }

private:
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

float PeakOf(const char* path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr)
        throw Failure("cannot read the carry sound");
    std::vector<float> buffer(4096 * std::size_t(info.channels));
    float peak = 0;
    for (sf_count_t got; (got = sf_readf_float(file, buffer.data(), 4096)) > 0;)
        for (sf_count_t i = 0; i < got * info.channels; ++i)
            peak = std::max(peak, std::abs(buffer[std::size_t(i)]));
    sf_close(file);
    return peak;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int Run(int carries)
{
    if (!QDir::setCurrent(QStringLiteral(VELBO_BENCH_SOUND_DIR)))
        throw Failure("no build folder");
    const QString sound = QFileInfo(QStringLiteral("sounds/Slapper1.wav")).absoluteFilePath();
    const float threshold = 0.1f * PeakOf(QFile::encodeName(sound).constData());

    QProcess upload;
    upload.start(QStringLiteral("pactl"),
                 {QStringLiteral("upload-sample"), sound, QStringLiteral("velbo-bench-baseline")});
    if (!upload.waitForFinished(10000) || upload.exitCode() != 0)
        throw Failure("pactl upload-sample failed");

    Recorder recorder(5);
    if (!recorder.Started())
        throw Failure("parec did not start");
    if (!QTest::qWaitFor([&] { return recorder.Frames() > kRate; }, 20000))
        throw Failure("parec records nothing: run inside with-sound-server.sh");
    DirectClient direct;
    FormFixture f;
    if (!f.ok)
        throw Failure("the window never showed");
    BoxAnswerer boxes;
    QWindow* window = f.form->windowHandle();
    PlaceButton* u = f.Button(1);
    PlaceButton* reset = f.Button(4);
    const QPoint atU = u->mapTo(f.form.get(), u->rect().center());
    const QPoint atReset = reset->mapTo(f.form.get(), reset->rect().center());

    std::vector<double> ours, theirs;
    int missed[2] = {0, 0};
    for (int i = 0; i < carries; ++i) {
        f.form->Abacus.UnitsCount = f.form->Abacus.Base - 1;
        const Clock::time_point clicked = Clock::now();
        QTest::mouseClick(window, Qt::LeftButton, {}, atU);
        if (const auto onset = OnsetAfter(recorder, clicked, threshold))
            ours.push_back(*onset);
        else
            ++missed[0];
        QTest::mouseClick(window, Qt::LeftButton, {}, atReset);
        QTest::qWait(600);

        const Clock::time_point asked = Clock::now();
        direct.Play("velbo-bench-baseline");
        if (const auto onset = OnsetAfter(recorder, asked, threshold))
            theirs.push_back(*onset);
        else
            ++missed[1];
        QTest::qWait(600);
    }
    QProcess remove;
    remove.start(QStringLiteral("pactl"),
                 {QStringLiteral("remove-sample"), QStringLiteral("velbo-bench-baseline")});
    remove.waitForFinished(10000);

    const QString server = qEnvironmentVariable("VELBO_SOUND_SERVER", QStringLiteral("?"));
    std::printf("velbo_sound_bench on %s, %d carries of each, error boxes: %lld\n",
                qPrintable(server), carries, static_cast<long long>(boxes.texts.size()));
    std::printf(
        "| click to sound (%s) | Velbo | baseline (connected client, cached sample) | ratio |\n",
        qPrintable(server));
    std::printf("|---|---|---|---|\n");
    const auto row = [](const char* what, double a, double b) {
        std::printf("| %s | %.1f ms | %.1f ms | %.2f |\n", what, a, b, b > 0 ? a / b : 0.0);
    };
    row("median", Median(ours), Median(theirs));
    row("worst", ours.empty() ? 0 : *std::max_element(ours.begin(), ours.end()),
        theirs.empty() ? 0 : *std::max_element(theirs.begin(), theirs.end()));
    std::printf("not heard within 1 s: Velbo %d, baseline %d\n", missed[0], missed[1]);
    return missed[0] == 0 && boxes.texts.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int carries = 100;
    const QStringList args = QCoreApplication::arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--carries"));
        at >= 0 && at + 1 < args.size())
        carries = std::max(1, args[at + 1].toInt());
    try {
        return Run(carries);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velbo_sound_bench: %s\n", e.what());
        return 1;
    }
}
