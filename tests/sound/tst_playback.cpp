// Playback through a real sound server: the private PulseAudio or PipeWire
// server that with-sound-server.sh starts, whose null sink's monitor parec
// records while the player plays. What is checked is what a listener would
// notice: the file's sound at its length, its level at each moment and its
// pitch whatever its layout, every carry of a lesson heard whole, a second
// Play that restarts the sound instead of queueing it, a Play after the end
// that sounds again, Open() and Close() that silence it (or, on PipeWire 0.x,
// let it play out), a server that outlives sounds so ended; and what the
// window would suffer from a server that is missing, never answers, stops or
// dies: nothing, not even at closing; and the exercises' sounds at a check
// in the shown window, each heard whole as its file, or none with "Suoni"
// off.
#include "ExerciseStrip.h"
#include "Exercises.h"
#include "FormFixture.h"
#include "MediaPlayer.h"
#include "Recorder.h"
#include "TestSounds.h"
#include "TickWatch.h"
#include "WindowProcess.h"

#include <QRegularExpression>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Every play request this process hands to libpulse, stamped as it goes
// and as the server's answer comes: what the player asks of the server and
// when, whatever the server makes of it then. This definition stands in
// front of libpulse's (the test exports it, and the module's call comes
// here), which it calls.
namespace {
using Clock = std::chrono::steady_clock;
struct PlayRequest
{
    Clock::time_point sent;
    std::optional<Clock::time_point> answered;
};
std::mutex playRequestsMutex;
std::vector<PlayRequest> playRequests;

std::vector<PlayRequest> PlayRequestsSince(Clock::time_point since)
{
    const std::lock_guard lock(playRequestsMutex);
    std::vector<PlayRequest> found;
    std::copy_if(playRequests.begin(), playRequests.end(), std::back_inserter(found),
                 [since](const PlayRequest& r) { return r.sent >= since; });
    return found;
}

struct AwaitedAnswer
{
    std::size_t request;
    pa_context_play_sample_cb_t done;
    void* data;
};
// Kept for good: the answer to a request may never come.
std::deque<AwaitedAnswer> awaitedAnswers;

void Answered(pa_context* context, std::uint32_t index, void* awaited)
{
    const auto* answer = static_cast<const AwaitedAnswer*>(awaited);
    {
        const std::lock_guard lock(playRequestsMutex);
        playRequests[answer->request].answered = Clock::now();
    }
    if (answer->done != nullptr)
        answer->done(context, index, answer->data);
}
} // namespace

extern "C" pa_operation*
pa_context_play_sample_with_proplist(pa_context* context, const char* name, const char* device,
                                     pa_volume_t volume, const pa_proplist* properties,
                                     pa_context_play_sample_cb_t done, void* data)
{
    using Play = pa_operation* (*)(pa_context*, const char*, const char*, pa_volume_t,
                                   const pa_proplist*, pa_context_play_sample_cb_t, void*);
    // libpulse came with the module, which keeps its libraries to itself.
    static const auto libpulses = reinterpret_cast<Play>(dlsym(
        dlopen("libpulse.so.0", RTLD_LAZY | RTLD_NOLOAD), "pa_context_play_sample_with_proplist"));
    AwaitedAnswer* awaited = nullptr;
    {
        const std::lock_guard lock(playRequestsMutex);
        awaited = &awaitedAnswers.emplace_back(AwaitedAnswer{playRequests.size(), done, data});
        playRequests.push_back({Clock::now(), std::nullopt});
    }
    return libpulses(context, name, device, volume, properties, &Answered, awaited);
}

namespace {

constexpr int kRecordRate = Recorder::kRate;
// Sound below a hundredth of the file's own peak (-40 dB) counts as silence,
// in the file and in the recording alike, so a decaying sound is measured the
// same way in both, and over nearly all of its length: the shipped sound
// falls under a quarter of its peak within its first 45 ms.
constexpr float kQuietOfPeak = 0.01f;

struct Burst
{
    qsizetype begin = 0; // first and one past the last sample above the threshold
    qsizetype end = 0;
    double seconds(int rate) const { return double(end - begin) / rate; }
};

// Stretches of sound: samples above `threshold`, with gaps under 50 ms bridged
// (a tone falls below any threshold near each zero crossing).
std::vector<Burst> Bursts(const std::vector<float>& samples, float threshold, int rate)
{
    const qsizetype bridge = rate / 20;
    std::vector<Burst> found;
    for (qsizetype i = 0; i < qsizetype(samples.size()); ++i) {
        if (std::abs(samples[std::size_t(i)]) <= threshold)
            continue;
        if (!found.empty() && i - found.back().end < bridge)
            found.back().end = i + 1;
        else
            found.push_back({i, i + 1});
    }
    return found;
}

float PeakOf(const std::vector<float>& samples)
{
    float peak = 0;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    return peak;
}

// The level of a sound as it goes: the root mean square of each 10 ms from
// `begin` on, `windows` of them (what lies past the end of `samples` is silence).
constexpr double kWindowSeconds = 0.01;
std::vector<double> EnvelopeOf(const std::vector<float>& samples, qsizetype begin, int rate,
                               qsizetype windows)
{
    const auto window = qsizetype(std::lround(kWindowSeconds * rate));
    std::vector<double> envelope;
    for (qsizetype w = 0; w < windows; ++w) {
        double sum = 0;
        for (qsizetype i = begin + w * window; i < begin + (w + 1) * window; ++i) {
            if (i < qsizetype(samples.size()))
                sum += double(samples[std::size_t(i)]) * samples[std::size_t(i)];
        }
        envelope.push_back(std::sqrt(sum / double(window)));
    }
    return envelope;
}

// The power spectrum of `samples` [begin, end), zero-padded to a power of
// two: power at each frequency step of rate / size.
std::vector<double> PowerSpectrum(const std::vector<float>& samples, qsizetype begin, qsizetype end,
                                  std::size_t& size)
{
    size = 1;
    while (size < std::size_t(end - begin))
        size *= 2;
    std::vector<std::complex<double>> x(size);
    for (qsizetype i = begin; i < end; ++i)
        x[std::size_t(i - begin)] = samples[std::size_t(i)];
    // Iterative radix-2 FFT.
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (std::size_t length = 2; length <= size; length *= 2) {
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(length));
        for (std::size_t i = 0; i < size; i += length) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < length / 2; ++k, w *= step) {
                const std::complex<double> even = x[i + k];
                const std::complex<double> odd = w * x[i + k + length / 2];
                x[i + k] = even + odd;
                x[i + k + length / 2] = even - odd;
            }
        }
    }
    std::vector<double> power(size / 2);
    for (std::size_t k = 0; k < size / 2; ++k)
        power[k] = std::norm(x[k]);
    return power;
}

// The pitch of a sound: the frequency below which half of its power from
// 50 Hz to `top` lies (for a tone, the tone's own frequency, whatever
// overtones clipping adds; a sound played at the wrong rate has it moved by
// as much).
double MedianFrequency(const std::vector<float>& samples, qsizetype begin, qsizetype end, int rate,
                       double top)
{
    std::size_t size = 0;
    const std::vector<double> power = PowerSpectrum(samples, begin, end, size);
    const auto bin = [&](double hz) { return std::size_t(hz * double(size) / rate); };
    const std::size_t first = bin(50);
    const std::size_t last = std::min(bin(top), power.size() - 1);
    double total = 0;
    for (std::size_t k = first; k <= last; ++k)
        total += power[k];
    double below = 0;
    for (std::size_t k = first; k <= last; ++k) {
        below += power[k];
        if (below >= total / 2)
            return double(k) * rate / double(size);
    }
    return 0;
}

// The file as a listener would hear it, from the file itself.
struct Reference
{
    std::vector<float> samples; // mono
    int rate = 0;
    float peak = 0;
    Burst burst; // from the first to the last sample above the threshold
    double seconds = 0;
    float threshold() const { return kQuietOfPeak * peak; }
};

std::optional<Reference> ReferenceOf(const QString& path)
{
    std::optional<testsounds::MonoTrack> track = testsounds::ReadMono(path);
    if (!track)
        return std::nullopt;
    Reference reference;
    reference.samples = std::move(track->samples);
    reference.rate = track->rate;
    reference.peak = PeakOf(reference.samples);
    const std::vector<Burst> found =
        Bursts(reference.samples, reference.threshold(), reference.rate);
    if (found.empty())
        return std::nullopt;
    reference.burst = {found.front().begin, found.back().end};
    reference.seconds = reference.burst.seconds(reference.rate);
    return reference;
}

// How a sound is held to the file it was played from.
constexpr double kLengthWithin = 0.10; // of the file's length
constexpr double kPitchWithin = 0.05;  // of the file's median frequency
// Each 10 ms of the sound within half and twice the file's level at that
// moment (6 dB either way: far more than a resampler changes, far less than
// a sound cut short or a moment missing), wherever the file is louder than
// a fiftieth of its loudest 10 ms.
constexpr double kLevelWithin = 2.0;
constexpr double kEnvelopeFloor = 0.02;

bool ServerDropsQuanta();

// PipeWire 0.3.65 leaves the last quantum of a sample at 8 or 22.05 kHz
// unplayed (44.1 and 48 kHz lose nothing, nor does 1.4.2 at any of them):
// of a 0.3 s tone, 288 ms are heard at its own 10.7 ms quantum, 277 ms at
// the 21.3 ms one that with-sound-server.sh sets, 5 plays each alike.
// A sound file ends in quiet, the shipped one in 113 ms of it, so nothing is
// lost to a listener; the test's tones in each layout end in more quiet than
// a quantum, so that a sound cut short is still told from the server's drain.
constexpr double kQuietAfterTone = 0.05; // seconds

// PipeWire (0.3.65 and 1.4.2 alike) on a busy machine leaves quanta of a
// playing sample out: exact silence in both channels where the sound should
// be, the rest in its place or that much later. Measured on
// the shipped sound and this test's tones, beside one busy loop per
// processor, with four playback suites at once on 15 processors: at most
// 31.5 ms at a time (three quanta, 0.3.65), and 22% of one play's length
// (41.4 ms of the shipped sound, 0.3.65; 1.4.2: 40.5 ms); with the busy loops
// alone, 10.4 ms and 30.2 ms (1.4.2, 40 plays). PulseAudio 16.1 and 17.0:
// none in any run. That was at PipeWire's own 10.7 ms quantum; at the
// 21.3 ms one that with-sound-server.sh fixes, beside the busy loops alone,
// 2 single quanta in 60 plays of 0.5 s (0.3.65; 1.4.2: none), where its own
// quantum left out 69 in 36 of them. So one quantum at a time, not two, and
// the share of one play as measured before. On PipeWire such a stretch
// inside the sound is the server's: its 10 ms windows are not judged, and
// the sound may last that much longer. A longer one, more of them, or any
// on PulseAudio is a fault; so is a sound that ends early, which may be the
// server's too (0.3.65 once in the heavy runs) but cannot be told from a
// sound cut short.
constexpr double kLongestDropout = 0.035;        // seconds at a time
constexpr double kMostDroppedOutOfLength = 0.25; // of the file's length, in one play
// A dropout is told from a sound's own quiet by its exactness: no sound
// recorded here holds more than 2 zero samples in a row.
constexpr qsizetype kDropoutFrames = 16;

// The stretches of exact silence from `begin` to `end`.
std::vector<Burst> DropoutsIn(const std::vector<float>& heard, qsizetype begin, qsizetype end)
{
    end = std::min(end, qsizetype(heard.size()));
    std::vector<Burst> found;
    for (qsizetype i = begin; i < end;) {
        qsizetype j = i;
        while (j < end && heard[std::size_t(j)] == 0.0f)
            ++j;
        if (j - i >= kDropoutFrames)
            found.push_back({i, j});
        i = std::max(j, i + 1);
    }
    return found;
}

// Whether any of `stretches` reaches into [from, to).
bool AnyIn(const std::vector<Burst>& stretches, qsizetype from, qsizetype to)
{
    return std::any_of(stretches.begin(), stretches.end(),
                       [&](const Burst& d) { return d.begin < to && d.end > from; });
}

// PipeWire's dropout may take a sound's first quanta, attack and peak with
// them (seen beside busy loops on 0.3.65 and 1.4.2: the shipped sound's
// first 11 ms, heard from then on, its peak 0.47 of the file's): how many of
// the file's frames are not heard before `burst`, found by matching its
// first 50 ms to the file started up to kLongestDropout later (none on
// PulseAudio).
qsizetype FramesLeftOutAtStart(const std::vector<float>& heard, const Burst& burst,
                               const Reference& file);

// What in `burst` of `heard` (recorded at kRecordRate) is unlike the file's
// sound, or an empty string when it sounds as the file does: its length, its
// level at each moment, its pitch. `levelKept`: the server is to keep the
// level (mono and stereo), else only the envelope's shape is compared (how
// more channels than the sink's two are folded into them is its own choice).
QString UnlikeTheFile(const std::vector<float>& heard, const Burst& burst, const Reference& file,
                      bool levelKept)
{
    QStringList faults;
    // Inside the sound only (and at its very start, FramesLeftOutAtStart):
    // one that ends early is cut short, whoever cut it.
    const std::vector<Burst> dropouts = DropoutsIn(heard, burst.begin, burst.end);
    const qsizetype leftOut = FramesLeftOutAtStart(heard, burst, file);
    const double leftOutSeconds = double(leftOut) / file.rate;
    double droppedOut = leftOutSeconds;
    for (const Burst& d : dropouts) {
        droppedOut += d.seconds(kRecordRate);
        if (!ServerDropsQuanta() || d.seconds(kRecordRate) > kLongestDropout) {
            faults << QStringLiteral("silent for %1 ms at %2 s")
                          .arg(d.seconds(kRecordRate) * 1000, 0, 'f', 1)
                          .arg(double(d.begin - burst.begin) / kRecordRate, 0, 'f', 3);
        }
    }
    if (droppedOut > kMostDroppedOutOfLength * file.seconds)
        faults << QStringLiteral("silent for %1 ms in all").arg(droppedOut * 1000, 0, 'f', 1);
    const double seconds = burst.seconds(kRecordRate);
    if (seconds < (1 - kLengthWithin) * file.seconds - leftOutSeconds ||
        seconds > (1 + kLengthWithin) * file.seconds + droppedOut) {
        faults << QStringLiteral("lasts %1 s, the file %2 s")
                      .arg(seconds, 0, 'f', 3)
                      .arg(file.seconds, 0, 'f', 3);
    }

    const auto windows = qsizetype((file.seconds - leftOutSeconds) / kWindowSeconds);
    const std::vector<double> expected =
        EnvelopeOf(file.samples, file.burst.begin + leftOut, file.rate, windows);
    const std::vector<double> got = EnvelopeOf(heard, burst.begin, kRecordRate, windows);
    const double loudest = *std::max_element(expected.begin(), expected.end());
    std::vector<std::pair<qsizetype, double>> ratios; // window, heard level over the file's
    const auto window = qsizetype(std::lround(kWindowSeconds * kRecordRate));
    for (qsizetype w = 0; w < windows; ++w) {
        const qsizetype from = burst.begin + w * window;
        const bool droppedOutHere = AnyIn(dropouts, from, from + window);
        if (!droppedOutHere && expected[std::size_t(w)] >= kEnvelopeFloor * loudest)
            ratios.emplace_back(w, got[std::size_t(w)] / expected[std::size_t(w)]);
    }
    // Where the server chooses the level, the typical ratio stands for it.
    double gain = 1;
    if (!levelKept && !ratios.empty()) {
        std::vector<double> sorted;
        for (const auto& [w, ratio] : ratios)
            sorted.push_back(ratio);
        std::nth_element(sorted.begin(), sorted.begin() + qsizetype(sorted.size() / 2),
                         sorted.end());
        gain = sorted[sorted.size() / 2];
    }
    if (gain <= 0) {
        faults << QStringLiteral("silent over most of the file's length");
    } else {
        for (const auto& [w, ratio] : ratios) {
            if (ratio / gain < 1 / kLevelWithin || ratio / gain > kLevelWithin) {
                faults << QStringLiteral("at %1 s its level is %2 of the file's%3")
                              .arg(double(w) * kWindowSeconds, 0, 'f', 2)
                              .arg(ratio, 0, 'f', 3)
                              .arg(levelKept
                                       ? QString()
                                       : QStringLiteral(", %1 elsewhere").arg(gain, 0, 'f', 3));
                break;
            }
        }
    }

    // Up to 10 kHz: above it PipeWire 0.3's resampler takes away enough of the
    // shipped sound's power to move its median by a tenth.
    const double top = std::min(10000.0, 0.45 * std::min(file.rate, kRecordRate));
    // Where quanta were left out, over the longest stretch between them, and
    // the file over the same stretch: the gaps' edges have a pitch of their own.
    Burst judged = burst;
    if (!dropouts.empty()) {
        qsizetype from = burst.begin;
        judged = {};
        for (std::size_t k = 0; k <= dropouts.size(); ++k) {
            const qsizetype to = k < dropouts.size() ? dropouts[k].begin : burst.end;
            if (to - from > judged.end - judged.begin)
                judged = {from, to};
            if (k < dropouts.size())
                from = dropouts[k].end;
        }
    }
    const auto inFile = [&](qsizetype frame) {
        return std::min(file.burst.end, file.burst.begin + leftOut +
                                            (frame - burst.begin) * file.rate / kRecordRate);
    };
    const double filePitch =
        MedianFrequency(file.samples, inFile(judged.begin), inFile(judged.end), file.rate, top);
    const double pitch = MedianFrequency(heard, judged.begin, judged.end, kRecordRate, top);
    if (std::abs(pitch - filePitch) > kPitchWithin * filePitch) {
        faults << QStringLiteral("its median frequency is %1 Hz, the file's %2 Hz")
                      .arg(pitch, 0, 'f', 0)
                      .arg(filePitch, 0, 'f', 0);
    }
    return faults.join(QLatin1String("; "));
}

qsizetype FramesLeftOutAtStart(const std::vector<float>& heard, const Burst& burst,
                               const Reference& file)
{
    if (!ServerDropsQuanta())
        return 0;
    const qsizetype windows = 5;
    const std::vector<double> got = EnvelopeOf(heard, burst.begin, kRecordRate, windows);
    // Windows that lost quanta of their own say nothing of where it began.
    const auto window = qsizetype(std::lround(kWindowSeconds * kRecordRate));
    const std::vector<Burst> dropouts =
        DropoutsIn(heard, burst.begin, std::min(burst.end, burst.begin + windows * window));
    qsizetype best = 0;
    double bestError = -1;
    const auto step = std::max<qsizetype>(1, file.rate / 2000); // 0.5 ms
    for (qsizetype offset = 0; offset <= qsizetype(kLongestDropout * file.rate); offset += step) {
        const std::vector<double> expected =
            EnvelopeOf(file.samples, file.burst.begin + offset, file.rate, windows);
        double error = 0;
        for (qsizetype w = 0; w < windows; ++w) {
            const qsizetype from = burst.begin + w * window;
            if (AnyIn(dropouts, from, from + window))
                continue;
            const double ratio = (got[std::size_t(w)] + 1e-6) / (expected[std::size_t(w)] + 1e-6);
            error += std::log(ratio) * std::log(ratio);
        }
        if (bestError < 0 || error < bestError) {
            bestError = error;
            best = offset;
        }
    }
    return best;
}

// Sounds that a server started late enough to run into the next one's
// start: a burst longer than one and a half of the file is parted at its
// longest stretch of quiet, as often as it takes. (The shipped sound's own
// quiet stretches last 10.8 ms at most, a dropout kLongestDropout.)
std::vector<Burst> PartedRunTogether(std::vector<Burst> found, const std::vector<float>& heard,
                                     float threshold, double fileSeconds)
{
    for (std::size_t k = 0; k < found.size();) {
        const Burst b = found[k];
        if (b.seconds(kRecordRate) <= 1.5 * fileSeconds) {
            ++k;
            continue;
        }
        Burst longest;
        for (qsizetype i = b.begin; i < b.end; ++i) {
            qsizetype j = i;
            while (j < b.end && std::abs(heard[std::size_t(j)]) <= threshold)
                ++j;
            if (j - i > longest.end - longest.begin)
                longest = {i, j};
            i = j;
        }
        if (longest.end == longest.begin) {
            ++k;
            continue;
        }
        // The first part may hold more.
        found[k] = {b.begin, longest.begin};
        found.insert(found.begin() + qsizetype(k) + 1, Burst{longest.end, b.end});
    }
    return found;
}

QString Describe(const std::vector<Burst>& found)
{
    QStringList parts;
    for (const Burst& b : found) {
        parts << QStringLiteral("%1 s long at %2 s")
                     .arg(b.seconds(kRecordRate), 0, 'f', 3)
                     .arg(double(b.begin) / kRecordRate, 0, 'f', 3);
    }
    return QStringLiteral("heard %1 burst(s): %2")
        .arg(found.size())
        .arg(parts.join(QLatin1String(", ")));
}

// What the tests ask of the server through with-sound-server.sh.
bool ControlServer(const QString& what)
{
    const QStringList control = qEnvironmentVariable("VELBO_SOUND_SERVER_CONTROL")
                                    .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (control.isEmpty())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(control.front(), control.mid(1) << what);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// PipeWire's PulseAudio server (0.3.65) now and then crashes when a client
// has left while the server was stopped with a sound of that client's still
// to set up; that is its fault, not the client's, and the next tests need a
// server: so it is started again, and said.
void StartAgainIfCrashed()
{
    QProcess probe;
    probe.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (probe.waitForFinished(5000) && probe.exitCode() == 0)
        return;
    qInfo(
        "the %s server did not outlive a client that left while it was stopped; starting it again",
        qPrintable(qEnvironmentVariable("VELBO_SOUND_SERVER")));
    QVERIFY(ControlServer(QStringLiteral("start")));
}

// The server that speaks the PulseAudio protocol, as it names itself
// ("PulseAudio (on PipeWire 1.4.2)"); nothing if it does not answer.
struct ServerKind
{
    bool pipewire = false;
    int major = 0; // PipeWire's
};
std::optional<ServerKind> AskServerKind()
{
    QProcess pactl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    pactl.setProcessEnvironment(environment);
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        return std::nullopt;
    const QString info = QString::fromUtf8(pactl.readAllStandardOutput());
    const QRegularExpressionMatch name = QRegularExpression(QStringLiteral("^Server Name: (.+)$"),
                                                            QRegularExpression::MultilineOption)
                                             .match(info);
    if (!name.hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch pipewire =
        QRegularExpression(QStringLiteral("PipeWire (\\d+)\\.")).match(name.captured(1));
    if (!pipewire.hasMatch())
        return ServerKind{};
    return ServerKind{true, pipewire.captured(1).toInt()};
}

// Whether the server ends a playing sample when it is played again (PulseAudio
// and PipeWire 1.x) or lets it play out (PipeWire 0.x); nothing if it does not
// answer.
std::optional<bool> ServerEndsSounds()
{
    const std::optional<ServerKind> kind = AskServerKind();
    if (!kind)
        return std::nullopt;
    return !kind->pipewire || kind->major >= 1;
}

// Whether the server is PipeWire, which leaves quanta out on a busy machine
// (kLongestDropout); asked once.
bool ServerDropsQuanta()
{
    static const bool drops = [] {
        const std::optional<ServerKind> kind = AskServerKind();
        return kind && kind->pipewire;
    }();
    return drops;
}

// Our samples in the server's cache: those named after process `pid`, each
// "velbo-SOUND-PID-N", SOUND after the file it holds.
QStringList CachedSamplesOf(qint64 pid)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("samples")});
    if (!pactl.waitForFinished(10000))
        return {QStringLiteral("(pactl did not answer)")};
    const QRegularExpression ours(QStringLiteral("\\bvelbo-[a-z0-9]+-%1-\\d+\\b").arg(pid));
    QStringList found;
    for (auto it = ours.globalMatch(QString::fromUtf8(pactl.readAllStandardOutput()));
         it.hasNext();)
        found << it.next().captured();
    found.removeDuplicates();
    return found;
}

// A unix socket that takes connections and never says a word.
class SilentServer
{
public:
    explicit SilentServer(const QString& path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (fd_ < 0 || std::size_t(name.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        listening_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     listen(fd_, 16) == 0;
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    ~SilentServer()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Listening() const { return listening_; }

private:
    int fd_ = -1;
    bool listening_ = false;
};

// Sets an environment variable for as long as it lives.
class EnvironmentOverride
{
public:
    EnvironmentOverride(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;
    ~EnvironmentOverride()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// The window's thread as the user feels it: the longest time a carry's
// Open() and Play() took, and the longest gap between two ticks of a 5 ms
// timer while the carries went on.
class StallWatch
{
public:
    void Carry(MediaPlayer& player)
    {
        if (watched_ != &player) {
            watched_ = &player;
            QObject::connect(&player, &MediaPlayer::answered, &player,
                             [this](quint64, const QString& error) {
                                 if (!error.isEmpty())
                                     failures_ << error;
                             });
        }
        QElapsedTimer timer;
        timer.start();
        player.Open();
        player.Play();
        longestCarryMs_ = std::max(longestCarryMs_, timer.nsecsElapsed() / 1.0e6);
        ++carries_;
    }
    // Carries every `intervalMs` for `seconds`, the event loop running between them.
    void CarryFor(MediaPlayer& player, double seconds, int intervalMs)
    {
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < qint64(seconds * 1000)) {
            Carry(player);
            QTest::qWait(intervalMs);
        }
    }
    QString Report() const
    {
        return QStringLiteral(
                   "%1 carries, longest carry %2 ms, longest gap between 5 ms ticks %3 ms")
            .arg(carries_)
            .arg(longestCarryMs_, 0, 'f', 2)
            .arg(ticks_.LongestGapMs(), 0, 'f', 1);
    }
    // While the test itself waits for something outside.
    void Pause() { ticks_.Pause(); }
    void Resume() { ticks_.Resume(); }
    double LongestCarryMs() const { return longestCarryMs_; }
    double LongestGapMs() const { return ticks_.LongestGapMs(); }
    const QStringList& Failures() const { return failures_; }

private:
    TickWatch ticks_;
    const MediaPlayer* watched_ = nullptr;
    double longestCarryMs_ = 0;
    int carries_ = 0;
    QStringList failures_;
};

// The most a play request may come after its Play(): the sound thread's
// wake-up, and for a player's first carry its connection to the server and
// the sample's upload as well. Measured beside one busy loop per processor,
// four playback suites at once on 15 processors (PulseAudio 16.1 and 17.0,
// PipeWire 0.3.65 and 1.4.2, sanitizer build too): at most 25.9 ms, and
// 67.9 ms for a first carry.
constexpr double kAskedWithinMs = 50;
constexpr double kFirstAskedWithinMs = 200;
// The most a server took to start a sound once asked, so measured: 0.124 s
// (PipeWire 0.3.65), a second Play's sound 0.084 s later than at once; on a
// fresh Debian 13 root's first run, PipeWire 1.4.2 started one 0.35 s late.
// Below the 0.6 s by which a sound queued behind the first would be late.
constexpr double kLatestStart = 0.45;

// The most a carry may keep the window's thread busy, and the most the event
// loop may stall around it. Both are far above what a carry costs (a few
// hundredths of a millisecond), and far below what a wait for a server would
// cost (seconds): they catch the wait, not the machine's load.
constexpr double kLongestCarryMs = 100;
constexpr double kLongestGapMs = 500;

enum class Fault
{
    NoServer,
    SilentServer,
    Stopped5s,
    Stopped35s,
    KilledAndStarted,
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestPlayback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void playsTheSound_data();
    void playsTheSound();
    void everyCarryIsHeard_data();
    void everyCarryIsHeard();
    void secondPlayRestarts_data();
    void secondPlayRestarts();
    void playsAgainAfterTheEnd();
    void stopsPlaying_data();
    void stopsPlaying();
    void serverOutlivesAnEndedSound();
    void samplesInTheServersCache();
    void sampleNamedAfterItsSound_data();
    void sampleNamedAfterItsSound();
    void twoPlayersKeepTheirOwnSamples();
    void misbehavingServer_data();
    void misbehavingServer();
    void noRoomForTheSoundThread();
    void closingEndsTheProcess_data();
    void closingEndsTheProcess();
    void theWindowLoadsItsSoundWhenACarryMayCome();
    void exerciseSoundAtTheCheck_data();
    void exerciseSoundAtTheCheck();

private:
    bool NeedsRecording() const;
    void StartRecorder();
    void StopRecorder();
    // A 16-bit mono tone of `seconds` in the test's folder.
    QString Tone(double seconds);
    qsizetype RecordedFrames() const { return recorder_ ? recorder_->Frames() : 0; }
    std::vector<float> RecordedSince(qsizetype frame) const
    {
        return recorder_ ? recorder_->Since(frame) : std::vector<float>();
    }
    // Waits (on the recording's own clock) until `seconds` more have been recorded.
    void RecordFor(double seconds);
    // Waits until a sound recorded after `frame` has been heard for at least
    // `seconds`; how long it has been heard by then, or nothing if it did not
    // begin or last that long within `patienceMs` each.
    std::optional<double> HeardFor(qsizetype frame, float threshold, double seconds,
                                   int patienceMs = 10000) const;
    // Waits until a sound recorded after `frame` has begun and ended; what is
    // unlike the file in it (an empty string when it sounds as the file), or
    // nothing when it did not begin and end within `patienceMs` each.
    std::optional<QString> HeardWhole(qsizetype frame, const Reference& file,
                                      int patienceMs = 10000) const;

    QTemporaryDir folder_;
    std::unique_ptr<Recorder> recorder_;
};

bool TestPlayback::NeedsRecording() const
{
    const QLatin1String function(QTest::currentTestFunction());
    return function != QLatin1String("closingEndsTheProcess") &&
           !(function == QLatin1String("misbehavingServer") &&
             (QLatin1String(QTest::currentDataTag()).startsWith(QLatin1String("no server")) ||
              QLatin1String(QTest::currentDataTag()).startsWith(QLatin1String("a server that"))));
}

void TestPlayback::init()
{
    QVERIFY(folder_.isValid());
    QVERIFY2(!qEnvironmentVariable("VELBO_SOUND_SERVER").isEmpty(),
             "run under with-sound-server.sh, as ctest does");
    if (NeedsRecording())
        StartRecorder();
}

void TestPlayback::StartRecorder()
{
    StopRecorder();
    recorder_ = std::make_unique<Recorder>();
    QVERIFY2(recorder_->Started(10000), "parec (pulseaudio-utils) did not start");
    // The null sink's monitor sends silence all along: the first bytes mean
    // the recording runs. A second more lets the server's own start-up pass,
    // so that nothing played from now on is missed.
    QTRY_VERIFY2_WITH_TIMEOUT(RecordedFrames() > 0, "parec records nothing", 10000);
    RecordFor(1.0);
}

void TestPlayback::StopRecorder()
{
    recorder_.reset();
}

void TestPlayback::cleanup()
{
    StopRecorder();
    // Whatever a failed test did to the server, the next one finds it running.
    if (QTest::currentTestFailed() &&
        QLatin1String(QTest::currentTestFunction()) == QLatin1String("misbehavingServer")) {
        ControlServer(QStringLiteral("cont"));
        QProcess probe;
        probe.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        if (!probe.waitForFinished(5000) || probe.exitCode() != 0)
            ControlServer(QStringLiteral("start"));
    }
}

QString TestPlayback::Tone(double seconds)
{
    const QString path = folder_.filePath(QStringLiteral("tone-%1.wav").arg(seconds));
    if (!QFileInfo::exists(path))
        testsounds::WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, seconds);
    return path;
}

void TestPlayback::RecordFor(double seconds)
{
    const qsizetype until = RecordedFrames() + qsizetype(seconds * kRecordRate);
    QTRY_VERIFY_WITH_TIMEOUT(RecordedFrames() >= until, int(seconds * 1000) + 10000);
}

std::optional<double> TestPlayback::HeardFor(qsizetype frame, float threshold, double seconds,
                                             int patienceMs) const
{
    qsizetype began = -1;
    const bool sounded = QTest::qWaitFor(
        [&] {
            const std::vector<Burst> found = Bursts(RecordedSince(frame), threshold, kRecordRate);
            if (!found.empty())
                began = frame + found.front().begin;
            return began >= 0;
        },
        patienceMs);
    const qsizetype frames = qsizetype(seconds * kRecordRate);
    if (!sounded ||
        !QTest::qWaitFor([&] { return RecordedFrames() - began >= frames; }, patienceMs))
        return std::nullopt;
    return double(RecordedFrames() - began) / kRecordRate;
}

std::optional<QString> TestPlayback::HeardWhole(qsizetype frame, const Reference& file,
                                                int patienceMs) const
{
    std::vector<float> heard;
    std::vector<Burst> found;
    const auto look = [&] {
        heard = RecordedSince(frame);
        found = Bursts(heard, file.threshold(), kRecordRate);
    };
    if (!QTest::qWaitFor(
            [&] {
                look();
                return !found.empty();
            },
            patienceMs))
        return std::nullopt;
    // Ended: a quarter of a second of silence after it, longer than any gap
    // Bursts() bridges.
    const auto endedAfter = [&] {
        look();
        return qsizetype(heard.size()) - found.front().end >= kRecordRate / 4;
    };
    if (!QTest::qWaitFor(endedAfter, int(file.seconds * 4000) + patienceMs))
        return std::nullopt;
    if (found.size() != 1)
        return Describe(found);
    return UnlikeTheFile(heard, found.front(), file, true);
}

void TestPlayback::playsTheSound_data()
{
    QTest::addColumn<int>("format"); // 0: the shipped sound itself
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");

    const int wav = SF_FORMAT_WAV;
    QTest::newRow("the shipped carry sound") << 0 << 0 << 0;
    QTest::newRow("16-bit stereo at 48 kHz") << (wav | SF_FORMAT_PCM_16) << 2 << 48000;
    QTest::newRow("float mono at 22.05 kHz") << (wav | SF_FORMAT_FLOAT) << 1 << 22050;
    QTest::newRow("unsigned 8-bit mono at 8 kHz") << (wav | SF_FORMAT_PCM_U8) << 1 << 8000;
    QTest::newRow("24-bit 5.1 at 44.1 kHz") << (wav | SF_FORMAT_PCM_24) << 6 << 44100;
    QTest::newRow("32 channels") << (wav | SF_FORMAT_PCM_16) << 32 << 44100;
    QTest::newRow("384 kHz, the fastest the server takes")
        << (wav | SF_FORMAT_PCM_16) << 1 << 384000;
}

void TestPlayback::playsTheSound()
{
    QFETCH(int, format);
    QFETCH(int, channels);
    QFETCH(int, rate);

    QString path = QStringLiteral(VELBO_SHIPPED_SOUND);
    if (format != 0) {
        path = folder_.filePath(QStringLiteral("layout.wav"));
        QVERIFY(testsounds::WriteTone(path, format, channels, rate, 0.3, 0.5, kQuietAfterTone));
    }
    QVERIFY2(QFileInfo::exists(path), qPrintable(path + " is missing"));
    const std::optional<Reference> reference = ReferenceOf(path);
    QVERIFY2(reference.has_value(), "the sound to play is silent");

    MediaPlayer player(path);
    player.Open();
    const qsizetype start = RecordedFrames();
    player.Play();
    RecordFor(std::max(1.5, reference->seconds + 1.0));

    const std::vector<float> heard = RecordedSince(start);
    const std::vector<Burst> found = Bursts(heard, reference->threshold(), kRecordRate);
    QVERIFY2(found.size() == 1, qPrintable(Describe(found)));
    const QString unlike = UnlikeTheFile(heard, found.front(), *reference, channels <= 2);
    QVERIFY2(unlike.isEmpty(), qPrintable(Describe(found) + QStringLiteral(": ") + unlike));
    // Mono and stereo keep their level on the way (within what a resampler's
    // ringing adds: PipeWire's takes an 8 kHz tone half as high again); how
    // more channels are folded into the sink's two is the server's own choice.
    // The file's peak is held from where the sound is heard from
    // (FramesLeftOutAtStart).
    if (channels <= 2) {
        const float peak = PeakOf(heard);
        const qsizetype leftOut = FramesLeftOutAtStart(heard, found.front(), *reference);
        const float filePeak =
            PeakOf(std::vector<float>(reference->samples.begin() + reference->burst.begin + leftOut,
                                      reference->samples.end()));
        QVERIFY2(peak >= 0.5f * filePeak && peak <= 1.8f * filePeak,
                 qPrintable(QStringLiteral("peak %1, the file's %2 (%3 from where it is heard)")
                                .arg(peak)
                                .arg(reference->peak)
                                .arg(filePeak)));
    }
}

void TestPlayback::everyCarryIsHeard_data()
{
    QTest::addColumn<int>("intervalMs");

    QTest::newRow("a child's pace: 20 carries a second apart") << 1000;
    // "u" is given back half a second after its carry.
    QTest::newRow("a burst: 20 carries as fast as the release allows") << 500;
}

// Each carry of a lesson is heard, and heard whole: not only the first.
void TestPlayback::everyCarryIsHeard()
{
    QFETCH(int, intervalMs);
    const QString path = QStringLiteral(VELBO_SHIPPED_SOUND);
    const std::optional<Reference> reference = ReferenceOf(path);
    QVERIFY(reference.has_value());
    QVERIFY2(reference->seconds * 1000 < intervalMs - 100, "the sound outlasts the interval");

    MediaPlayer player(path);
    const qsizetype start = RecordedFrames();
    const Clock::time_point began = Clock::now();
    const int carries = 20;
    std::vector<Clock::time_point> played;
    for (int i = 0; i < carries; ++i) {
        player.Open();
        played.push_back(Clock::now());
        player.Play();
        QTest::qWait(intervalMs);
    }
    RecordFor(1.0);

    // Asked for at once, each carry's sound: one play request each, sent
    // within kAskedWithinMs of its Play() (the first within
    // kFirstAskedWithinMs), or of the server's answer to the request before
    // when that came later. The player keeps one request on its way rather
    // than a heap of them for a server that has stopped answering: a carry
    // may go unasked only when that answer had not come by the next carry.
    const std::vector<PlayRequest> requests = PlayRequestsSince(began);
    QStringList asked; // per carry
    bool atOnce = true;
    std::size_t next = 0;
    for (std::size_t i = 0; i < played.size(); ++i) {
        const Clock::time_point until =
            i + 1 < played.size() ? played[i + 1] : Clock::time_point::max();
        const std::optional<Clock::time_point> answerBefore =
            next > 0 ? requests[next - 1].answered : std::nullopt;
        if (next < requests.size() && requests[next].sent < until) {
            const Clock::time_point from =
                answerBefore ? std::max(played[i], *answerBefore) : played[i];
            const double ms =
                std::chrono::duration<double, std::milli>(requests[next].sent - from).count();
            asked << QString::number(ms, 'f', 1);
            atOnce = atOnce && ms <= (i == 0 ? kFirstAskedWithinMs : kAskedWithinMs);
            ++next;
        } else {
            asked << QStringLiteral("unasked");
            atOnce = atOnce && next > 0 && (!answerBefore || *answerBefore > until);
        }
    }
    // And when the server answered each: a carry unasked while an answer
    // was late is the player's rule, one unasked after it came is a fault.
    QStringList answered;
    for (const PlayRequest& r : requests) {
        answered
            << (r.answered
                    ? QString::number(
                          std::chrono::duration<double, std::milli>(*r.answered - r.sent).count(),
                          'f', 1)
                    : QStringLiteral("never"));
    }
    const QString askedAfter =
        QStringLiteral("play requests sent after each Play(), ms: ") +
        asked.join(QLatin1Char(' ')) +
        QStringLiteral("; %1 requests, answered after, ms: ").arg(requests.size()) +
        answered.join(QLatin1Char(' '));
    qInfo("%s", qPrintable(askedAfter));
    QVERIFY2(atOnce && next == requests.size(), qPrintable(askedAfter));

    const std::vector<float> heard = RecordedSince(start);
    const std::vector<Burst> found =
        PartedRunTogether(Bursts(heard, reference->threshold(), kRecordRate), heard,
                          reference->threshold(), reference->seconds);
    // How long the server took to start each (as recorded: its recording's
    // own latency included).
    QStringList started;
    for (std::size_t i = 0; i < found.size() && i < requests.size(); ++i) {
        started << QString::number(std::chrono::duration<double, std::milli>(
                                       recorder_->TimeOf(start + found[i].begin) - requests[i].sent)
                                       .count(),
                                   'f', 0);
    }
    qInfo("each sound heard after its request, ms: %s", qPrintable(started.join(QLatin1Char(' '))));
    // Every request heard, whole.
    QVERIFY2(found.size() == requests.size(), qPrintable(Describe(found)));
    for (std::size_t i = 0; i < found.size(); ++i) {
        const QString unlike = UnlikeTheFile(heard, found[i], *reference, true);
        QVERIFY2(
            unlike.isEmpty(),
            qPrintable(Describe(found) + QStringLiteral("; carry %1 %2").arg(i + 1).arg(unlike)));
    }
}
void TestPlayback::secondPlayRestarts_data()
{
    QTest::addColumn<double>("after"); // seconds of the first sound heard before the second Play

    QTest::newRow("straight after the first") << 0.0;
    QTest::newRow("while the first still sounds") << 0.4;
}

void TestPlayback::secondPlayRestarts()
{
    QFETCH(double, after);
    const QString path = Tone(1.0);
    const std::optional<Reference> reference = ReferenceOf(path);
    QVERIFY(reference.has_value());

    MediaPlayer player(path);
    player.Open();
    const qsizetype start = RecordedFrames();
    const Clock::time_point began = Clock::now();
    player.Play();
    double heardBefore = 0;
    if (after > 0) {
        const std::optional<double> heard = HeardFor(start, reference->threshold(), after);
        QVERIFY2(heard, "the first sound was not heard long enough");
        heardBefore = *heard;
    }
    const Clock::time_point again = Clock::now();
    player.Play();
    RecordFor(reference->seconds + 1.5);

    // The second sound asked for at once (or at once after the server's
    // answer to the first request, if that came later): straight after the
    // first, a player's first carry, the one request that goes once the
    // sample is up.
    const std::vector<PlayRequest> requests = PlayRequestsSince(began);
    QVERIFY2(!requests.empty(), "no play request was sent");
    const std::optional<Clock::time_point> answerBefore =
        requests.size() > 1 ? requests[requests.size() - 2].answered : std::nullopt;
    const double askedMs =
        std::chrono::duration<double, std::milli>(
            requests.back().sent - (answerBefore ? std::max(again, *answerBefore) : again))
            .count();
    QVERIFY2(askedMs <= (after > 0 ? kAskedWithinMs : kFirstAskedWithinMs),
             qPrintable(QStringLiteral("the second sound was asked for %1 ms after its Play()")
                            .arg(askedMs, 0, 'f', 1)));

    // Restarted, the sound lasts what was heard of the first plus one whole
    // sound, and as much longer as the server takes to start it
    // (kLatestStart); queued it would last two sounds, ignored just one.
    const std::vector<Burst> found =
        Bursts(RecordedSince(start), reference->threshold(), kRecordRate);
    QVERIFY2(!found.empty(), "nothing was heard");
    const double span = double(found.back().end - found.front().begin) / kRecordRate;
    const double expected = heardBefore + reference->seconds;
    qInfo("heard %.3f s in all, %.3f s expected, the second asked for %.1f ms after its Play()",
          span, expected, askedMs);
    QVERIFY2(span >= expected - 0.25 && span <= expected + kLatestStart,
             qPrintable(Describe(found) + QStringLiteral("; expected %1 s in all").arg(expected)));
}

void TestPlayback::playsAgainAfterTheEnd()
{
    const QString path = Tone(0.3);
    const std::optional<Reference> reference = ReferenceOf(path);
    QVERIFY(reference.has_value());
    const float threshold = reference->threshold();

    MediaPlayer player(path);
    player.Open();
    const qsizetype start = RecordedFrames();
    player.Play();
    const auto endedAWhileAgo = [&] {
        const std::vector<Burst> found = Bursts(RecordedSince(start), threshold, kRecordRate);
        return found.size() == 1 && RecordedFrames() - start - found.front().end > kRecordRate / 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(endedAWhileAgo(), 10000);

    player.Play();
    RecordFor(1.5);

    const std::vector<float> heard = RecordedSince(start);
    const std::vector<Burst> found = Bursts(heard, threshold, kRecordRate);
    QVERIFY2(found.size() == 2, qPrintable(Describe(found)));
    for (const Burst& burst : found) {
        const QString unlike = UnlikeTheFile(heard, burst, *reference, true);
        QVERIFY2(unlike.isEmpty(), qPrintable(Describe(found) + QStringLiteral(": ") + unlike));
    }
}

void TestPlayback::stopsPlaying_data()
{
    QTest::addColumn<bool>("reopen"); // Open() again, else Close()

    QTest::newRow("Open() again") << true;
    QTest::newRow("Close()") << false;
}

void TestPlayback::stopsPlaying()
{
    QFETCH(bool, reopen);
    const QString path = Tone(1.5);
    const std::optional<Reference> reference = ReferenceOf(path);
    QVERIFY(reference.has_value());

    MediaPlayer player(path);
    player.Open();
    const qsizetype start = RecordedFrames();
    player.Play();
    const std::optional<double> heard = HeardFor(start, reference->threshold(), 0.25);
    QVERIFY2(heard, "the sound was not heard long enough");
    const double heardBefore = *heard;

    if (reopen)
        player.Open();
    else
        player.Close();
    // Open once the worker has answered.
    QTRY_COMPARE(player.IsOpen(), reopen);
    RecordFor(reference->seconds + 0.5);

    const std::vector<Burst> found =
        Bursts(RecordedSince(start), reference->threshold(), kRecordRate);
    QVERIFY2(found.size() == 1, qPrintable(Describe(found)));
    const std::optional<bool> ends = ServerEndsSounds();
    QVERIFY2(ends.has_value(), "pactl info does not say which server this is");
    if (!*ends) {
        // PipeWire 0.x: played out, whole.
        QVERIFY2(found.front().seconds(kRecordRate) >= 0.8 * reference->seconds,
                 qPrintable(Describe(found)));
        return;
    }
    QVERIFY2(
        found.front().seconds(kRecordRate) <= heardBefore + 0.25,
        qPrintable(Describe(found) + QStringLiteral("; %1 s had been heard").arg(heardBefore)));
}

// Sounds ended while they play, each by a player that is gone right after:
// the server lives on (PipeWire 0.3's would crash, were they ended there).
void TestPlayback::serverOutlivesAnEndedSound()
{
    const QString path = Tone(1.5);
    const std::optional<Reference> reference = ReferenceOf(path);
    QVERIFY(reference.has_value());
    const std::optional<bool> ends = ServerEndsSounds();
    QVERIFY2(ends.has_value(), "pactl info does not say which server this is");
    for (int i = 0; i < 3; ++i) {
        MediaPlayer player(path);
        player.Open();
        const qsizetype start = RecordedFrames();
        player.Play();
        QVERIFY2(
            HeardFor(start, reference->threshold(), 0.1),
            qPrintable(
                QStringLiteral("sound %1 was not heard: is the server still there?").arg(i + 1)));
        player.Close();
    }
    // The crash came a moment after the client had left.
    QTest::qWait(2000);
    QVERIFY2(ServerEndsSounds() == ends,
             "the server did not outlive players that ended their sound and left");
}

void TestPlayback::samplesInTheServersCache()
{
    const qint64 pid = QCoreApplication::applicationPid();
    const QString path = folder_.filePath(QStringLiteral("changing.wav"));
    QVERIFY(testsounds::WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.2));
    const std::optional<Reference> reference = ReferenceOf(path);
    QVERIFY(reference.has_value());
    QString first;
    {
        MediaPlayer player(path);
        player.Open();
        qsizetype start = RecordedFrames();
        player.Play();
        QVERIFY2(HeardFor(start, reference->threshold(), 0.1), "the first sound was not heard");
        // One sample, uploaded once and played by name at every carry.
        QCOMPARE(CachedSamplesOf(pid).size(), 1);
        first = CachedSamplesOf(pid).front();
        for (int i = 0; i < 3; ++i) {
            player.Open();
            player.Play();
        }
        QCOMPARE(CachedSamplesOf(pid), QStringList{first});

        // A changed file replaces the sample.
        QVERIFY(QFile::remove(path));
        QVERIFY(testsounds::WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.2));
        player.Open();
        start = RecordedFrames();
        player.Play();
        QVERIFY2(HeardFor(start, reference->threshold(), 0.1), "the changed sound was not heard");
        const QStringList now = CachedSamplesOf(pid);
        QCOMPARE(now.size(), 1);
        QVERIFY(now.front() != first);
    }
    // Gone with the player.
    QCOMPARE(CachedSamplesOf(pid), QStringList());
}

void TestPlayback::sampleNamedAfterItsSound_data()
{
    QTest::addColumn<QString>("file"); // as stored, in the test's folder
    QTest::addColumn<QString>("sound");

    QTest::newRow("the carry sound")
        << QStringLiteral("Slapper1.wav") << QStringLiteral("slapper1");
    QTest::newRow("as the window stores a name")
        << QStringLiteral("sounds\\NonAncora.wav") << QStringLiteral("nonancora");
    QTest::newRow("spaces, an accent and dots")
        << QStringLiteral("Tono \u00e0 440 Hz.v2.wav") << QStringLiteral("tono440hzv2");
    QTest::newRow("no extension") << QStringLiteral("Campana") << QStringLiteral("campana");
    QTest::newRow("no letter or digit") << QStringLiteral("-_-.wav") << QStringLiteral("sound");
    QTest::newRow("a long name: its first 32")
        << QString(40, QLatin1Char('A')) + QStringLiteral(".wav") << QString(32, QLatin1Char('a'));
}

// Each sample in the server's cache is named after the sound it holds, so
// that a look at the server's samples tells which of Velbo's sounds is
// which.
void TestPlayback::sampleNamedAfterItsSound()
{
    QFETCH(QString, file);
    QFETCH(QString, sound);
    const qint64 pid = QCoreApplication::applicationPid();
    const QString stored = folder_.filePath(file);
    const QString path = QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile::remove(path);
    QVERIFY(QFile::copy(QStringLiteral(VELBO_SHIPPED_SOUND), path));
    {
        MediaPlayer player(stored);
        player.Open();
        player.Play();
        QTRY_COMPARE_WITH_TIMEOUT(CachedSamplesOf(pid).size(), 1, 10000);
        const QString name = CachedSamplesOf(pid).front();
        QVERIFY2(QRegularExpression(QStringLiteral("^velbo-%1-%2-\\d+$").arg(sound).arg(pid))
                     .match(name)
                     .hasMatch(),
                 qPrintable(name));
    }
    QCOMPARE(CachedSamplesOf(pid), QStringList());
}

// Two players of one process (the carry and an exercise's sound) upload
// under names of their own, each after its sound, so neither replaces the
// other's sound.
void TestPlayback::twoPlayersKeepTheirOwnSamples()
{
    const qint64 pid = QCoreApplication::applicationPid();
    {
        MediaPlayer carry(QStringLiteral(VELBO_SOUNDS_DIR "/Slapper1.wav"));
        MediaPlayer chime(QStringLiteral(VELBO_SOUNDS_DIR "/Giusto.wav"));
        carry.Open();
        carry.Play();
        chime.Open();
        chime.Play();
        QTRY_COMPARE_WITH_TIMEOUT(CachedSamplesOf(pid).size(), 2, 10000);
        carry.Play();
        chime.Play();
        QTest::qWait(300);
        QStringList names = CachedSamplesOf(pid);
        QCOMPARE(names.size(), 2);
        names.sort();
        const QRegularExpression giusto(QStringLiteral("^velbo-giusto-%1-\\d+$").arg(pid));
        const QRegularExpression slapper(QStringLiteral("^velbo-slapper1-%1-\\d+$").arg(pid));
        QVERIFY2(giusto.match(names[0]).hasMatch() && slapper.match(names[1]).hasMatch(),
                 qPrintable(names.join(QLatin1String(", "))));
    }
    QCOMPARE(CachedSamplesOf(pid), QStringList());
}

void TestPlayback::misbehavingServer_data()
{
    QTest::addColumn<Fault>("fault");

    QTest::newRow("no server at the address") << Fault::NoServer;
    QTest::newRow("a server that takes the connection and never answers") << Fault::SilentServer;
    QTest::newRow("the server stopped for 5 s") << Fault::Stopped5s;
    // Longer than libpulse waits for any answer.
    QTest::newRow("the server stopped for 35 s") << Fault::Stopped35s;
    QTest::newRow("the server killed, then started again") << Fault::KilledAndStarted;
}

// Carries go on every 200 ms while the server misbehaves: none may hold the
// window's thread, none fails, and a server that comes back is heard again
// without a new player. Closing the player never waits long either.
void TestPlayback::misbehavingServer()
{
    QFETCH(Fault, fault);
    const QString path = Tone(0.3);
    const std::optional<Reference> reference = ReferenceOf(path);
    QVERIFY(reference.has_value());

    std::optional<EnvironmentOverride> address;
    std::optional<SilentServer> silent;
    if (fault == Fault::NoServer) {
        address.emplace("PULSE_SERVER", "unix:" + QFile::encodeName(folder_.filePath("none")));
    } else if (fault == Fault::SilentServer) {
        const QString socket = folder_.filePath(QStringLiteral("silent"));
        QFile::remove(socket);
        silent.emplace(socket);
        QVERIFY(silent->Listening());
        address.emplace("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    }

    auto player = std::make_unique<MediaPlayer>(path);
    StallWatch watch;
    const bool live = fault != Fault::NoServer && fault != Fault::SilentServer;
    if (live) {
        const qsizetype start = RecordedFrames();
        watch.Carry(*player);
        QVERIFY2(HeardFor(start, reference->threshold(), 0.1), "not heard before the fault");
    }

    switch (fault) {
    case Fault::NoServer:
    case Fault::SilentServer:
        watch.CarryFor(*player, 3, 200);
        break;
    case Fault::Stopped5s:
    case Fault::Stopped35s:
        watch.Pause();
        QVERIFY(ControlServer(QStringLiteral("stop")));
        watch.Resume();
        watch.CarryFor(*player, fault == Fault::Stopped5s ? 5 : 35, 200);
        watch.Pause();
        QVERIFY(ControlServer(QStringLiteral("cont")));
        watch.Resume();
        break;
    case Fault::KilledAndStarted:
        watch.Pause();
        QVERIFY(ControlServer(QStringLiteral("kill")));
        watch.Resume();
        watch.CarryFor(*player, 1, 200);
        watch.Pause();
        QVERIFY(ControlServer(QStringLiteral("start")));
        StartRecorder(); // parec went with the old server
        watch.Resume();
        break;
    }

    if (live) {
        // Heard again at a later carry: the server may first have a backlog
        // of requests to answer.
        bool heardAgain = false;
        for (int attempt = 0; attempt < 10 && !heardAgain; ++attempt) {
            const qsizetype start = RecordedFrames();
            watch.Carry(*player);
            heardAgain = HeardFor(start, reference->threshold(), 0.1, 1000).has_value();
        }
        QVERIFY2(heardAgain, "the server came back but the carries stayed silent");
    }
    qInfo("%s", qPrintable(watch.Report()));
    QCOMPARE(watch.Failures(), QStringList());
    QVERIFY2(watch.LongestCarryMs() < kLongestCarryMs, qPrintable(watch.Report()));
    QVERIFY2(watch.LongestGapMs() < kLongestGapMs, qPrintable(watch.Report()));

    if (fault == Fault::Stopped5s)
        QVERIFY(ControlServer(QStringLiteral("stop")));
    QElapsedTimer closing;
    closing.start();
    player.reset();
    const qint64 closedIn = closing.elapsed();
    if (fault == Fault::Stopped5s) {
        QVERIFY(ControlServer(QStringLiteral("cont")));
        StartAgainIfCrashed();
    }
    QVERIFY2(closedIn < 1000, qPrintable(QStringLiteral("closing took %1 ms").arg(closedIn)));
}

// Size of this process's address space, in bytes.
static rlim_t AddressSpaceInUse()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').front().toULongLong()) * 1024;
    }
    return 0;
}

// With too little address space left for a thread's stack, the sound
// thread cannot start: the carries stay silent and never wait, and once
// there is room again the next carry is heard. (glibc would reuse the stack
// of an earlier player's thread: ctest turns its stack cache off.)
void TestPlayback::noRoomForTheSoundThread()
{
    if (!qEnvironmentVariable("GLIBC_TUNABLES").contains(QLatin1String("stack_cache_size=0")))
        QSKIP("needs GLIBC_TUNABLES=glibc.pthread.stack_cache_size=0, as ctest sets it");
    const QString path = Tone(0.3);
    const std::optional<Reference> reference = ReferenceOf(path);
    QVERIFY(reference.has_value());
    MediaPlayer player(path);
    StallWatch watch;

    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_AS, &before), 0);
    const rlim_t inUse = AddressSpaceInUse();
    QVERIFY(inUse > 0);
    // A few MiB to spare for the test itself, less than a thread's 8 MiB stack.
    // A worker that an earlier case left behind may end meanwhile and give
    // its stack back, so the limit is made again until no thread starts.
    rlimit tight = before;
    bool threadStarts = true;
    for (int attempt = 0; attempt < 20 && threadStarts; ++attempt) {
        tight.rlim_cur = AddressSpaceInUse() + 3 * 1024 * 1024;
        QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
        try {
            std::thread([] {}).join();
            QCOMPARE(setrlimit(RLIMIT_AS, &before), 0);
            QTest::qWait(100);
        } catch (const std::system_error&) {
            threadStarts = false;
        }
    }
    QVERIFY2(!threadStarts, "a thread still starts under the limit");
    const qsizetype start = RecordedFrames();
    for (int i = 0; i < 5; ++i)
        watch.Carry(player);
    QCOMPARE(setrlimit(RLIMIT_AS, &before), 0);
    QVERIFY2(!HeardFor(start, reference->threshold(), 0.1, 1500),
             "heard, so the limit did not stop the thread");
    QCOMPARE(watch.Failures(), QStringList());
    QVERIFY2(watch.LongestCarryMs() < kLongestCarryMs, qPrintable(watch.Report()));

    const qsizetype again = RecordedFrames();
    watch.Carry(player);
    QVERIFY2(HeardFor(again, reference->threshold(), 0.1), "not heard once there was room");
}

void TestPlayback::closingEndsTheProcess_data()
{
    QTest::addColumn<QString>("server"); // "live", "stopped", "silent", "none"

    QTest::newRow("a live server, the sound still playing") << QStringLiteral("live");
    QTest::newRow("the server stopped after a carry") << QStringLiteral("stopped");
    QTest::newRow("a server that never answers") << QStringLiteral("silent");
    QTest::newRow("no server") << QStringLiteral("none");
}

// The whole window, as the program runs it: closed after carries, the
// process ends at once through the normal exit, with status 0, and leaves
// none of its samples in the server.
void TestPlayback::closingEndsTheProcess()
{
    QFETCH(QString, server);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::optional<SilentServer> silent;
    if (server == QLatin1String("none")) {
        environment.insert(QStringLiteral("PULSE_SERVER"),
                           QStringLiteral("unix:") + folder_.filePath(QStringLiteral("none")));
    } else if (server == QLatin1String("silent")) {
        const QString socket = folder_.filePath(QStringLiteral("silent-close"));
        QFile::remove(socket);
        silent.emplace(socket);
        QVERIFY(silent->Listening());
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    }
    WindowProcess window(QStringLiteral(VELBO_BUILD_DIR), environment);
    QProcess& child = window.child;
    QByteArray& said = window.said;
    QVERIFY(child.waitForStarted(10000));
    QVERIFY2(window.WaitFor("ready "), said.constData());
    const qint64 pid = child.processId();

    QVERIFY2(window.Carry(), said.constData());
    if (server == QLatin1String("live") || server == QLatin1String("stopped"))
        QTRY_COMPARE_WITH_TIMEOUT(CachedSamplesOf(pid).size(), 1, 10000);
    if (server == QLatin1String("stopped"))
        QVERIFY(ControlServer(QStringLiteral("stop")));
    QVERIFY2(window.Carry(), said.constData());
    QVERIFY2(window.Carry(), said.constData());

    std::optional<std::chrono::steady_clock::time_point> endedAt;
    connect(&child, &QProcess::finished, &child,
            [&endedAt] { endedAt = std::chrono::steady_clock::now(); });
    child.write("close\n");
    QVERIFY2(window.WaitFor("closing at "), said.constData());
    const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(10000);
    if (server == QLatin1String("stopped")) {
        QVERIFY(ControlServer(QStringLiteral("cont")));
        StartAgainIfCrashed();
    }
    if (!ended)
        child.kill();
    said += child.readAllStandardOutput();
    QVERIFY2(ended, "the program did not end after its window closed");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(said.contains("static destructors ran"), said.constData());
    const QRegularExpressionMatch closedAt =
        QRegularExpression(QStringLiteral("closing at (\\d+) ns")).match(QString::fromUtf8(said));
    QVERIFY(closedAt.hasMatch() && endedAt.has_value());
    const double endedInMs =
        double(endedAt->time_since_epoch().count() - closedAt.captured(1).toLongLong()) / 1.0e6;
    QVERIFY2(endedInMs < 1000,
             qPrintable(QStringLiteral("ended %1 ms after closing").arg(endedInMs)));
    qInfo("ended %.1f ms after closing", endedInMs);
    if (server == QLatin1String("live"))
        QCOMPARE(CachedSamplesOf(pid), QStringList());
}

namespace {

// Which of the sound's libraries a running process has mapped.
QStringList SoundLibrariesOf(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no maps)")};
    const QString text = QString::fromUtf8(maps.readAll());
    QStringList found;
    for (const char* name : {"/velbo-sound.so", "/libpulse.so", "/libsndfile.so"}) {
        if (text.contains(QLatin1String(name)))
            found << QLatin1String(name);
    }
    return found;
}

} // namespace

void TestPlayback::theWindowLoadsItsSoundWhenACarryMayCome()
{
    const std::optional<Reference> reference = ReferenceOf(QStringLiteral(VELBO_SHIPPED_SOUND));
    QVERIFY(reference.has_value());
    WindowProcess window(QStringLiteral(VELBO_BUILD_DIR), QProcessEnvironment::systemEnvironment());
    QProcess& child = window.child;
    QVERIFY(child.waitForStarted(10000));
    QVERIFY2(window.WaitFor("ready "), window.said.constData());
    const qint64 pid = child.processId();

    // Shown, and nothing of the sound loaded.
    QCOMPARE(SoundLibrariesOf(pid), QStringList());
    // The first press of "u" that may carry loads it while it is held, before
    // its carry, the first Open(), comes at the release; nothing else is done
    // for the sound at the press.
    const QStringList loaded{QStringLiteral("/velbo-sound.so"), QStringLiteral("/libpulse.so"),
                             QStringLiteral("/libsndfile.so")};
    QVERIFY2(window.Press(), window.said.constData());
    QTRY_COMPARE_WITH_TIMEOUT(SoundLibrariesOf(pid), loaded, 10000);
    QCOMPARE(CachedSamplesOf(pid), QStringList());
    // Its carry is heard whole, from a sample named after the carry sound.
    const qsizetype start = RecordedFrames();
    QVERIFY2(window.Release(), window.said.constData());
    const std::optional<QString> unlike = HeardWhole(start, *reference);
    QVERIFY2(unlike, "the first carry was not heard");
    QVERIFY2(unlike->isEmpty(),
             qPrintable(QStringLiteral("the first carry was not heard whole: ") + *unlike));
    const QStringList samples = CachedSamplesOf(pid);
    QCOMPARE(samples.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^velbo-slapper1-%1-\\d+$").arg(pid))
                 .match(samples.front())
                 .hasMatch(),
             qPrintable(samples.front()));
    QCOMPARE(SoundLibrariesOf(pid), loaded);

    child.write("close\n");
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitCode(), 0);
}

void TestPlayback::exerciseSoundAtTheCheck_data()
{
    QTest::addColumn<bool>("sounds");   // "Suoni" in the exercises' settings
    QTest::addColumn<bool>("right");    // the abacus built as the task asks, or left empty
    QTest::addColumn<QString>("heard"); // the file heard, or none

    const QString giusto = QStringLiteral("Giusto.wav");
    const QString nonAncora = QStringLiteral("NonAncora.wav");
    QTest::newRow("a right check: the success sound") << true << true << giusto;
    QTest::newRow("a wrong check: the gentler sound") << true << false << nonAncora;
    QTest::newRow("sounds off: a right check is silent") << false << true << QString();
    QTest::newRow("sounds off: a wrong check is silent") << false << false << QString();
}

// The exercises' sound at each check, in the shown window with the strip
// on, through real clicks: the task fixed ("Mostra il numero N." at level 1,
// so that building N carries nowhere and the check's sound is the only
// one), each check asks its sound at once, and it is heard whole as its
// file, from a sample named after it; with "Suoni" off nothing is asked
// or heard. The row names the first check's kind.
void TestPlayback::exerciseSoundAtTheCheck()
{
    QFETCH(bool, sounds);
    QFETCH(bool, right);
    QFETCH(QString, heard);
    const qint64 pid = QCoreApplication::applicationPid();
    const std::optional<Reference> success =
        ReferenceOf(QStringLiteral(VELBO_SOUNDS_DIR "/Giusto.wav"));
    const std::optional<Reference> gentler =
        ReferenceOf(QStringLiteral(VELBO_SOUNDS_DIR "/NonAncora.wav"));
    QVERIFY(success && gentler);

    // The settings and the sounds where an installed Velbo finds them, in
    // the test's folder; the settings in a folder of each row's own.
    const QTemporaryDir configDir(folder_.filePath(QStringLiteral("config-XXXXXX")));
    QVERIFY(configDir.isValid());
    const QString config = configDir.path();
    const QString data = folder_.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data + QStringLiteral("/velbo/sounds")));
    for (const QString& file : {QStringLiteral("Giusto.wav"), QStringLiteral("NonAncora.wav")}) {
        const QString copy = data + QStringLiteral("/velbo/sounds/") + file;
        QVERIFY(QFileInfo::exists(copy) ||
                QFile::copy(QStringLiteral(VELBO_SOUNDS_DIR "/") + file, copy));
    }
    {
        QSettings file(config + QStringLiteral("/velbo/velbo.conf"), QSettings::NativeFormat);
        file.beginGroup(QStringLiteral("Exercises"));
        file.setValue(QStringLiteral("Kinds"), QStringLiteral("show"));
        // As text, as a teacher writes it: read back in this same process, a
        // value set as a number or a bool would come from Qt's cache as one,
        // not as the file's text.
        file.setValue(QStringLiteral("Level"), QStringLiteral("1"));
        file.setValue(QStringLiteral("Sounds"),
                      sounds ? QStringLiteral("true") : QStringLiteral("false"));
    }
    const EnvironmentOverride configHome("XDG_CONFIG_HOME", QFile::encodeName(config));
    const EnvironmentOverride dataHome("XDG_DATA_HOME", QFile::encodeName(data));
    const EnvironmentOverride seed("VELBO_EXERCISES_SEED", "2029");

    FormFixture f;
    QVERIFY(f.ok);
    QTest::keyClick(f.form.get(), Qt::Key_E, Qt::ControlModifier);
    QTRY_VERIFY(f.form->ExercisesPart() != nullptr &&
                f.form->ExercisesPart()->Strip()->isVisible());
    Exercises* exercises = f.form->ExercisesPart();

    // Three checks: the row's kind, the other, the row's kind again, so that
    // each player is heard after the other has played, and one a second
    // time from the sample it uploaded.
    std::set<QString> played;
    bool lastRight = false;
    for (const bool rightCheck : {right, !right, right}) {
        if (!rightCheck && lastRight) {
            // A wrong check on the next task's empty abacus.
            const int number = exercises->Round().Number();
            QTest::mouseClick(exercises->Strip()->NextButton(), Qt::LeftButton);
            QTRY_COMPARE(exercises->Round().Number(), number + 1);
        }
        lastRight = rightCheck;
        const ExerciseTask task = exercises->Round().Task();
        QCOMPARE(task.Kind, ExerciseKind::Show);
        QCOMPARE(task.Level, 1);
        QCOMPARE(f.form->Abacus.UnitsCount + f.form->Abacus.TensCount, 0);
        if (rightCheck) {
            for (const ExerciseStep& step : ShowMePlan(task)) {
                QVERIFY(step.What == ExerciseStep::Action::Bead && step.On == Rod::Units);
                QTest::mouseClick(f.Button(1), Qt::LeftButton);
            }
            QCOMPARE(f.form->Abacus.TensCount, 0);
        }

        const qsizetype start = RecordedFrames();
        const Clock::time_point checked = Clock::now();
        QTest::mouseClick(exercises->Strip()->CheckButton(), Qt::LeftButton);
        const QString feedback = exercises->Strip()->FeedbackLabel()->text();
        QVERIFY2(feedback.contains(rightCheck ? QStringLiteral("Giusto!")
                                              : QStringLiteral("Non ancora")),
                 qPrintable(feedback));

        if (heard.isEmpty()) {
            // Longer than a sound asked at once would take to have been heard
            // whole: its request, the server's start, the file.
            RecordFor(kFirstAskedWithinMs / 1000 + kLatestStart + success->seconds + 0.5);
            const std::vector<Burst> found =
                Bursts(RecordedSince(start), std::min(success->threshold(), gentler->threshold()),
                       kRecordRate);
            QVERIFY2(found.empty(), qPrintable(Describe(found)));
            QCOMPARE(PlayRequestsSince(checked).size(), std::size_t(0));
            QCOMPARE(CachedSamplesOf(pid), QStringList());
            continue;
        }

        const QString name =
            rightCheck ? QStringLiteral("Giusto.wav") : QStringLiteral("NonAncora.wav");
        const Reference& file = rightCheck ? *success : *gentler;
        const std::optional<QString> unlike = HeardWhole(start, file);
        QVERIFY2(unlike, qPrintable(name + QStringLiteral(" was not heard")));
        QVERIFY2(unlike->isEmpty(),
                 qPrintable(name + QStringLiteral(" was not heard whole: ") + *unlike));
        const std::vector<PlayRequest> asked = PlayRequestsSince(checked);
        QCOMPARE(asked.size(), std::size_t(1));
        // A player's first sound connects and uploads first.
        const bool first = played.insert(name).second;
        const double askedMs =
            std::chrono::duration<double, std::milli>(asked.front().sent - checked).count();
        qInfo("%s asked %.1f ms after the check", qPrintable(name), askedMs);
        QVERIFY2(askedMs <= (first ? kFirstAskedWithinMs : kAskedWithinMs),
                 qPrintable(QStringLiteral("asked %1 ms after the check").arg(askedMs)));
        // One sample for each sound heard, named after it.
        QStringList samples = CachedSamplesOf(pid);
        samples.sort();
        QStringList expected;
        for (const QString& sound : played)
            expected << sound.chopped(4).toLower();
        QCOMPARE(samples.size(), expected.size());
        for (qsizetype i = 0; i < samples.size(); ++i) {
            QVERIFY2(
                QRegularExpression(QStringLiteral("^velbo-%1-%2-\\d+$").arg(expected[i]).arg(pid))
                    .match(samples[i])
                    .hasMatch(),
                qPrintable(samples.join(QLatin1String(", "))));
        }
    }
}

QTEST_MAIN(TestPlayback)

#include "tst_playback.moc"
