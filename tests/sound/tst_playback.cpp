// Playback through a real sound server: the private PulseAudio server that
// with-pulse.sh starts, whose null sink's monitor parec records while the
// player plays. What is checked is what a listener would notice: the file's
// sound at its length and level whatever its layout, a second Play that
// restarts the sound instead of queueing it, a Play after the end that sounds
// again, Open() and Close() that silence it. Without any sound server, Play()
// returns at once and the event loop keeps running.
#include "MediaPlayer.h"
#include "TestSounds.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kRecordRate = 44100;
// Sound below a quarter of the file's own peak counts as silence, in the file
// and in the recording alike, so a decaying sound is measured the same way in
// both.
constexpr float kThresholdOfPeak = 0.25f;

struct Burst
{
    qsizetype begin = 0; // first and one past the last sample above the threshold
    qsizetype end = 0;
    double seconds(int rate) const { return double(end - begin) / rate; }
};

// Stretches of sound: samples above `threshold`, with gaps under 50 ms bridged
// (a tone falls below any threshold near each zero crossing).
std::vector<Burst> bursts(const std::vector<float>& samples, float threshold, int rate)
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

float peakOf(const std::vector<float>& samples)
{
    float peak = 0;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    return peak;
}

// The file as a listener would hear it, from the file itself.
struct Reference
{
    float peak = 0;
    double seconds = 0; // from the first to the last sample above the threshold
    float threshold() const { return kThresholdOfPeak * peak; }
};

std::optional<Reference> referenceOf(const QString& path)
{
    const std::optional<testsounds::MonoTrack> track = testsounds::readMono(path);
    if (!track)
        return std::nullopt;
    Reference reference;
    reference.peak = peakOf(track->samples);
    const std::vector<Burst> found = bursts(track->samples, reference.threshold(), track->rate);
    if (found.empty())
        return std::nullopt;
    reference.seconds = double(found.back().end - found.front().begin) / track->rate;
    return reference;
}

QString describe(const std::vector<Burst>& found)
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

} // namespace

class TestPlayback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void playsTheSound_data();
    void playsTheSound();
    void secondPlayRestarts_data();
    void secondPlayRestarts();
    void playsAgainAfterTheEnd();
    void stopsPlaying_data();
    void stopsPlaying();
    void playWithoutSoundServer();

private:
    // A 16-bit mono tone of `seconds` in the test's folder.
    QString tone(double seconds);
    qsizetype recordedFrames() const { return recording_.size() / qsizetype(sizeof(qint16)); }
    std::vector<float> recordedSince(qsizetype frame) const;
    // Waits (on the recording's own clock) until `seconds` more have been recorded.
    void recordFor(double seconds);
    // Waits until a sound recorded after `frame` has been heard for at least
    // `seconds`; how long it has been heard by then, or nothing if it did not
    // begin or last that long within ten seconds each.
    std::optional<double> heardFor(qsizetype frame, float threshold, double seconds) const;

    QTemporaryDir folder_;
    std::unique_ptr<QProcess> recorder_;
    QByteArray recording_;
};

void TestPlayback::init()
{
    QVERIFY(folder_.isValid());
    if (QTest::currentTestFunction() == QLatin1String("playWithoutSoundServer"))
        return;

    recording_.clear();
    recorder_ = std::make_unique<QProcess>();
    recorder_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(recorder_.get(), &QProcess::readyReadStandardOutput, recorder_.get(),
            [this] { recording_ += recorder_->readAllStandardOutput(); });
    recorder_->start(QStringLiteral("parec"),
                     {QStringLiteral("-d"), QStringLiteral("velbo_null.monitor"),
                      QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                      QStringLiteral("--rate=%1").arg(kRecordRate), QStringLiteral("--channels=1"),
                      QStringLiteral("--latency-msec=20")});
    QVERIFY2(recorder_->waitForStarted(10000), "parec (pulseaudio-utils) did not start");
    // The null sink's monitor sends silence all along: the first bytes mean
    // the recording runs, so nothing played from now on is missed.
    QTRY_VERIFY2_WITH_TIMEOUT(recordedFrames() > 0,
                              "parec records nothing; run under with-pulse.sh", 10000);
}

void TestPlayback::cleanup()
{
    if (recorder_) {
        recorder_->terminate();
        if (!recorder_->waitForFinished(5000))
            recorder_->kill();
        recorder_->waitForFinished(5000);
        recorder_.reset();
    }
}

QString TestPlayback::tone(double seconds)
{
    const QString path = folder_.filePath(QStringLiteral("tone-%1.wav").arg(seconds));
    if (!QFileInfo::exists(path))
        testsounds::writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, seconds);
    return path;
}

std::vector<float> TestPlayback::recordedSince(qsizetype frame) const
{
    std::vector<float> samples;
    for (qsizetype i = frame; i < recordedFrames(); ++i) {
        qint16 s = 0;
        std::memcpy(&s, recording_.constData() + i * qsizetype(sizeof s), sizeof s);
        samples.push_back(float(s) / 32768.0f);
    }
    return samples;
}

void TestPlayback::recordFor(double seconds)
{
    const qsizetype until = recordedFrames() + qsizetype(seconds * kRecordRate);
    QTRY_VERIFY_WITH_TIMEOUT(recordedFrames() >= until, int(seconds * 1000) + 10000);
}

std::optional<double> TestPlayback::heardFor(qsizetype frame, float threshold,
                                             double seconds) const
{
    qsizetype began = -1;
    const bool sounded = QTest::qWaitFor(
        [&] {
            const std::vector<Burst> found = bursts(recordedSince(frame), threshold, kRecordRate);
            if (!found.empty())
                began = frame + found.front().begin;
            return began >= 0;
        },
        10000);
    const qsizetype frames = qsizetype(seconds * kRecordRate);
    if (!sounded || !QTest::qWaitFor([&] { return recordedFrames() - began >= frames; }, 10000))
        return std::nullopt;
    return double(recordedFrames() - began) / kRecordRate;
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
    QTest::newRow("32 channels: supported, they say, until the stream opens")
        << (wav | SF_FORMAT_PCM_16) << 32 << 44100;
    QTest::newRow("40 channels, more than the device takes")
        << (wav | SF_FORMAT_PCM_16) << 40 << 44100;
    QTest::newRow("400 kHz, faster than the device takes")
        << (wav | SF_FORMAT_PCM_16) << 1 << 400000;
}

void TestPlayback::playsTheSound()
{
    QFETCH(int, format);
    QFETCH(int, channels);
    QFETCH(int, rate);

    QString path = QStringLiteral(VELBO_SHIPPED_SOUND);
    if (format != 0) {
        path = folder_.filePath(QStringLiteral("layout.wav"));
        QVERIFY(testsounds::writeTone(path, format, channels, rate, 0.3));
    }
    QVERIFY2(QFileInfo::exists(path), qPrintable(path + " is missing"));
    const std::optional<Reference> reference = referenceOf(path);
    QVERIFY2(reference.has_value(), "the sound to play is silent");

    MediaPlayer player(path);
    player.Open();
    const qsizetype start = recordedFrames();
    player.Play();
    recordFor(std::max(1.5, reference->seconds + 1.0));

    const std::vector<float> heard = recordedSince(start);
    const std::vector<Burst> found = bursts(heard, reference->threshold(), kRecordRate);
    QVERIFY2(found.size() == 1, qPrintable(describe(found)));
    const double seconds = found.front().seconds(kRecordRate);
    QVERIFY2(seconds >= 0.5 * reference->seconds && seconds <= 2 * reference->seconds,
             qPrintable(describe(found) +
                        QStringLiteral("; the file sounds for %1 s").arg(reference->seconds)));
    // Whatever conversion happened on the way, the sound keeps its level.
    const float peak = peakOf(heard);
    QVERIFY2(peak >= 0.5f * reference->peak && peak <= 1.5f * reference->peak,
             qPrintable(QStringLiteral("peak %1, the file's %2").arg(peak).arg(reference->peak)));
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
    const QString path = tone(1.0);
    const std::optional<Reference> reference = referenceOf(path);
    QVERIFY(reference.has_value());

    MediaPlayer player(path);
    player.Open();
    const qsizetype start = recordedFrames();
    player.Play();
    double heardBefore = 0;
    if (after > 0) {
        const std::optional<double> heard = heardFor(start, reference->threshold(), after);
        QVERIFY2(heard, "the first sound was not heard long enough");
        heardBefore = *heard;
    }
    player.Play();
    recordFor(reference->seconds + 1.5);

    // Restarted, the sound lasts what was heard of the first plus one whole
    // sound; queued it would last two sounds, ignored just one.
    const std::vector<Burst> found =
        bursts(recordedSince(start), reference->threshold(), kRecordRate);
    QVERIFY2(!found.empty(), "nothing was heard");
    const double span = double(found.back().end - found.front().begin) / kRecordRate;
    const double expected = heardBefore + reference->seconds;
    QVERIFY2(std::abs(span - expected) <= 0.25,
             qPrintable(describe(found) + QStringLiteral("; expected %1 s in all").arg(expected)));
}

void TestPlayback::playsAgainAfterTheEnd()
{
    const QString path = tone(0.3);
    const std::optional<Reference> reference = referenceOf(path);
    QVERIFY(reference.has_value());
    const float threshold = reference->threshold();

    MediaPlayer player(path);
    player.Open();
    const qsizetype start = recordedFrames();
    player.Play();
    const auto endedAWhileAgo = [&] {
        const std::vector<Burst> found = bursts(recordedSince(start), threshold, kRecordRate);
        return found.size() == 1 && recordedFrames() - start - found.front().end > kRecordRate / 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(endedAWhileAgo(), 10000);

    player.Play();
    recordFor(1.5);

    const std::vector<Burst> found = bursts(recordedSince(start), threshold, kRecordRate);
    QVERIFY2(found.size() == 2, qPrintable(describe(found)));
    for (const Burst& burst : found) {
        const double seconds = burst.seconds(kRecordRate);
        QVERIFY2(seconds >= 0.5 * reference->seconds && seconds <= 2 * reference->seconds,
                 qPrintable(describe(found)));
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
    const QString path = tone(1.5);
    const std::optional<Reference> reference = referenceOf(path);
    QVERIFY(reference.has_value());

    MediaPlayer player(path);
    player.Open();
    const qsizetype start = recordedFrames();
    player.Play();
    const std::optional<double> heard = heardFor(start, reference->threshold(), 0.25);
    QVERIFY2(heard, "the sound was not heard long enough");
    const double heardBefore = *heard;

    if (reopen)
        player.Open();
    else
        player.Close();
    QCOMPARE(player.IsOpen(), reopen);
    recordFor(reference->seconds + 0.5);

    const std::vector<Burst> found =
        bursts(recordedSince(start), reference->threshold(), kRecordRate);
    QVERIFY2(found.size() == 1, qPrintable(describe(found)));
    QVERIFY2(
        found.front().seconds(kRecordRate) <= heardBefore + 0.25,
        qPrintable(describe(found) + QStringLiteral("; %1 s had been heard").arg(heardBefore)));
}

void TestPlayback::playWithoutSoundServer()
{
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    if (!server.startsWith(QLatin1String("unix:")) || QFileInfo::exists(server.mid(5)))
        QSKIP("needs PULSE_SERVER=unix:<a socket that does not exist>, as ctest's sound_no_server");

    MediaPlayer player(tone(0.3));
    player.Open();

    // The first Play is also the first use of Qt's audio back end, which is
    // where a connection attempt to the missing server could hold things up.
    QElapsedTimer clock;
    clock.start();
    player.Play();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QVERIFY(player.IsOpen());

    // A few seconds of carries: the event loop keeps delivering timers, in
    // case the back end retries its connection in the background.
    qint64 longest = 0;
    int carries = 0;
    QTimer carry;
    carry.setInterval(100);
    connect(&carry, &QTimer::timeout, &carry, [&] {
        clock.restart();
        player.Open();
        player.Play();
        longest = std::max(longest, clock.elapsed());
        ++carries;
    });
    carry.start();
    QTRY_VERIFY_WITH_TIMEOUT(carries >= 35, 10000);
    QVERIFY2(longest < 2000, qPrintable(QStringLiteral("%1 ms").arg(longest)));
}

QTEST_GUILESS_MAIN(TestPlayback)

#include "tst_playback.moc"
