// MediaPlayer: the whole sound is decoded into memory at Open() so that Play()
// only has to hand a buffer to a QAudioSink, which keeps the carry sound in
// step with the bead that caused it. One sink is kept for as long as the
// output device and sample format stay the same: Qt's PulseAudio sink runs the
// event loop while it is destroyed, and doing that at every carry would let
// other events of the window run in the middle of Open() or Play().
#include "MediaPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QScopedValueRollback>
#include <QStringList>
#include <QTimer>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcSound, "velbo.sound", QtWarningMsg)

struct SndfileCloser
{
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// libsndfile's message for the file (or, with nullptr, for the last failed
// sf_open); it never returns null today, but an empty text would leave the
// user with a blank error box.
QString sndfileMessage(SNDFILE* file)
{
    const char* text = sf_strerror(file);
    if (text == nullptr || *text == '\0')
        return QStringLiteral("Unknown error code");
    return QString::fromLocal8Bit(text);
}

[[noreturn]] void fail(const QString& message)
{
    throw MediaError(message.toStdString());
}

// Places to look for the stored name, best first. The name was written for
// Windows, so its backslashes are folder separators.
QStringList candidatePaths(const QString& storedName)
{
    QString name = storedName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(name))
        return {name};

    QStringList paths{name};
    if (QCoreApplication::instance() != nullptr)
        paths << QDir(QCoreApplication::applicationDirPath()).filePath(name);
#ifdef VELBO_DATA_DIR
    paths << QDir(QStringLiteral(VELBO_DATA_DIR)).filePath(name);
#endif
    return paths;
}

// Encodings with at most 16 bits of resolution are decoded as Int16 without
// loss; anything finer (24/32-bit, float, compressed) as Float.
bool fitsInt16(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
        return true;
    default:
        return false;
    }
}

struct Decoded
{
    QByteArray pcm; // interleaved samples as described by format
    QAudioFormat format;
};

// The most of a sound that is kept. A carry sound lasts a fraction of a
// second, but a compressed file of a few kilobytes can hold hours of sound,
// and Open() runs at every carry: only the start of such a file is decoded
// and played (this is about three minutes of 16-bit mono at 48 kHz).
constexpr qsizetype MaxDecodedBytes = 16 * 1024 * 1024;

// Reads until libsndfile has no more frames rather than sizing anything from
// the header: a header may promise far more data than the file holds, and then
// the frames that are really there are still worth playing.
Decoded decode(const QString& path)
{
    SF_INFO info{};
    SndfilePtr file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file)
        fail(sndfileMessage(nullptr));

    const bool asInt16 = fitsInt16(info.format);
    const int channels = info.channels;
    const int bytesPerSample = asInt16 ? int(sizeof(short)) : int(sizeof(float));
    const sf_count_t chunkFrames = std::max(1, 65536 / channels);
    const qsizetype frameBytes = qsizetype(channels) * bytesPerSample;

    // Separate typed chunks keep libsndfile's writes aligned for their type.
    std::vector<short> shorts(asInt16 ? std::size_t(chunkFrames) * std::size_t(channels) : 0);
    std::vector<float> floats(asInt16 ? 0 : std::size_t(chunkFrames) * std::size_t(channels));
    Decoded out;
    while (out.pcm.size() + frameBytes <= MaxDecodedBytes) {
        const sf_count_t room = (MaxDecodedBytes - out.pcm.size()) / frameBytes;
        const sf_count_t want = std::min(chunkFrames, room);
        const sf_count_t got = asInt16 ? sf_readf_short(file.get(), shorts.data(), want)
                                       : sf_readf_float(file.get(), floats.data(), want);
        if (got <= 0)
            break;
        const auto* bytes = asInt16 ? reinterpret_cast<const char*>(shorts.data())
                                    : reinterpret_cast<const char*>(floats.data());
        out.pcm.append(bytes, qsizetype(got) * frameBytes);
    }

    if (out.pcm.isEmpty()) {
        if (sf_error(file.get()) != SF_ERR_NO_ERROR)
            fail(sndfileMessage(file.get()));
        fail(QStringLiteral("File contains no audio data."));
    }

    out.format.setSampleFormat(asInt16 ? QAudioFormat::Int16 : QAudioFormat::Float);
    out.format.setChannelCount(channels);
    out.format.setSampleRate(info.samplerate);
    return out;
}

void writeSample(char* at, QAudioFormat::SampleFormat format, float value)
{
    const float v = std::clamp(value, -1.0f, 1.0f);
    switch (format) {
    case QAudioFormat::UInt8: {
        const auto s = static_cast<quint8>(std::lround(v * 127.0f) + 128);
        std::memcpy(at, &s, sizeof s);
        break;
    }
    case QAudioFormat::Int16: {
        const auto s = static_cast<qint16>(std::lround(v * 32767.0f));
        std::memcpy(at, &s, sizeof s);
        break;
    }
    case QAudioFormat::Int32: {
        const auto s = static_cast<qint32>(std::lround(double(v) * 2147483647.0));
        std::memcpy(at, &s, sizeof s);
        break;
    }
    case QAudioFormat::Float:
        std::memcpy(at, &v, sizeof v);
        break;
    default:
        break;
    }
}

// For a device that cannot take the file's own format. Channels are folded
// (output channel c mixes every input channel k with k % outputs == c, and
// fewer inputs are repeated), so mono and stereo sounds keep their level, and
// the rate is changed by linear interpolation: plenty for a short click.
QByteArray convert(const QByteArray& pcm, const QAudioFormat& from, const QAudioFormat& to)
{
    const int inChannels = from.channelCount();
    const int outChannels = to.channelCount();
    const int inFrameBytes = from.bytesPerFrame();
    const int inSampleBytes = from.bytesPerSample();
    const qsizetype inFrames = pcm.size() / inFrameBytes;
    const double step = double(from.sampleRate()) / double(to.sampleRate());
    const auto outFrames =
        std::max<qsizetype>(1, qsizetype(std::floor(double(inFrames - 1) / step)) + 1);

    QByteArray out(outFrames * to.bytesPerFrame(), Qt::Uninitialized);
    std::vector<float> frame(std::size_t(inChannels), 0.0f);
    std::vector<int> contributors(std::size_t(outChannels), 0);
    if (inChannels >= outChannels) {
        for (int k = 0; k < inChannels; ++k)
            ++contributors[std::size_t(k % outChannels)];
    }

    const char* in = pcm.constData();
    char* dst = out.data();
    for (qsizetype i = 0; i < outFrames; ++i) {
        const double pos = double(i) * step;
        const auto i0 = std::min<qsizetype>(qsizetype(pos), inFrames - 1);
        const qsizetype i1 = std::min<qsizetype>(i0 + 1, inFrames - 1);
        const auto t = float(pos - double(i0));
        for (int c = 0; c < inChannels; ++c) {
            const float a = from.normalizedSampleValue(in + i0 * inFrameBytes + c * inSampleBytes);
            const float b = from.normalizedSampleValue(in + i1 * inFrameBytes + c * inSampleBytes);
            frame[std::size_t(c)] = a + (b - a) * t;
        }
        for (int c = 0; c < outChannels; ++c) {
            float value = 0.0f;
            if (inChannels >= outChannels) {
                for (int k = c; k < inChannels; k += outChannels)
                    value += frame[std::size_t(k)];
                value /= float(contributors[std::size_t(c)]);
            } else {
                value = frame[std::size_t(c % inChannels)];
            }
            writeSample(dst, to.sampleFormat(), value);
            dst += to.bytesPerSample();
        }
    }
    return out;
}

} // namespace

struct MediaPlayer::Impl
{
    bool open = false;
    bool inPlay = false;
    Decoded decoded;
    // What the sink is fed: the decoded data itself (shared, not copied) or
    // its conversion for the current device.
    QByteArray playback;
    QAudioFormat playbackFormat;
    // Lives as long as the sink, which keeps a pointer to it even when stopped.
    QBuffer source{&playback};
    std::unique_ptr<QAudioSink> sink;
    QAudioDevice sinkDevice;
    QAudioFormat sinkFormat;
    // A format the device said it supports but then would not open; asking
    // for it again at every carry would fail the same way.
    QAudioDevice refusedDevice;
    QAudioFormat refusedFormat;
    // Closes the stream once the sound has surely played out: an idle stream
    // keeps Qt's PulseAudio thread busy with timing updates (see ~MediaPlayer).
    QTimer finished;

    Impl()
    {
        finished.setSingleShot(true);
        QObject::connect(&finished, &QTimer::timeout, &finished, [this] { stopSink(); });
    }

    void stopSink() noexcept
    {
        finished.stop();
        if (sink)
            sink->stop();
        source.close();
    }

    QAudioFormat formatFor(const QAudioDevice& device) const
    {
        const bool refused = device == refusedDevice && decoded.format == refusedFormat;
        if (!refused && device.isFormatSupported(decoded.format))
            return decoded.format;
        return device.preferredFormat();
    }

    // Makes sink a stopped sink on device for the format chosen for it, with
    // playback converted to match. False if the player was closed meanwhile.
    bool prepareSink(const QAudioDevice& device)
    {
        QAudioFormat format = formatFor(device);
        if (!sink || sinkDevice != device || sinkFormat != format) {
            // Destroying a sink runs Qt's event processing, which may reach
            // Open() or Close() of this player before it returns.
            sink.reset();
            if (!open)
                return false;
            format = formatFor(device);
            qCDebug(lcSound) << "New sink on" << device.description() << "for" << format;
            sink = std::make_unique<QAudioSink>(device, format);
            sinkDevice = device;
            sinkFormat = format;
        }
        if (playbackFormat != format) {
            playback = format == decoded.format ? decoded.pcm
                                                : convert(decoded.pcm, decoded.format, format);
            playbackFormat = format;
        }
        return true;
    }

    bool startSink()
    {
        if (!source.open(QIODevice::ReadOnly))
            return false;
        sink->start(&source);
        if (sink->error() != QAudio::NoError)
            return false;
        const qint64 frames = playback.size() / playbackFormat.bytesPerFrame();
        finished.start(
            std::chrono::milliseconds(frames * 1000 / playbackFormat.sampleRate() + 1000));
        return true;
    }
};

MediaPlayer::MediaPlayer(QString fileName)
    : fileName_(std::move(fileName)), impl_(std::make_unique<Impl>())
{
}

MediaPlayer::~MediaPlayer()
{
    Close();
}

void MediaPlayer::Open()
{
    Close();

    const QStringList paths = candidatePaths(fileName_);
    const auto found = std::find_if(paths.cbegin(), paths.cend(),
                                    [](const QString& path) { return QFileInfo::exists(path); });
    // With nothing found, opening the first candidate anyway makes libsndfile
    // say why, in its own words.
    const QString& path = found != paths.cend() ? *found : paths.front();

    try {
        impl_->decoded = decode(path);
    } catch (const std::bad_alloc&) {
        fail(QStringLiteral("Not enough memory to decode the sound."));
    }
    impl_->open = true;
}

void MediaPlayer::Play() noexcept
{
    Impl& d = *impl_;
    // Qt's audio back ends need the application object, and a Play reached
    // from inside Qt's event processing below must not start a second sink.
    if (!d.open || d.inPlay || QCoreApplication::instance() == nullptr)
        return;
    const QScopedValueRollback guard(d.inPlay, true);

    try {
        d.stopSink();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            qCDebug(lcSound) << "No audio output; the carry sound stays silent";
            return;
        }
        if (!d.prepareSink(device))
            return;
        if (d.startSink())
            return;

        // Some formats pass isFormatSupported() and are still refused when the
        // stream opens (Qt 6.4 finds no PulseAudio channel map for 32
        // channels); the device's own format is the one left to try.
        qCDebug(lcSound) << "The device refused" << d.sinkFormat << d.sink->error();
        const bool wasPreferred = d.sinkFormat == device.preferredFormat();
        d.stopSink();
        if (!wasPreferred) {
            d.refusedDevice = device;
            d.refusedFormat = d.decoded.format;
            if (d.prepareSink(device) && d.startSink())
                return;
            d.stopSink();
        }
        if (d.sink)
            qCWarning(lcSound) << "Cannot play the carry sound:" << d.sink->error();
    } catch (...) {
        // Play is fire-and-forget: a sound that cannot be played (even for
        // lack of memory) must not take the lesson down with it.
        d.stopSink();
    }
}

void MediaPlayer::Close() noexcept
{
    Impl& d = *impl_;
    d.stopSink();
    d.open = false;
    d.decoded = {};
    d.playback = {};
    d.playbackFormat = {};
}

bool MediaPlayer::IsOpen() const noexcept
{
    return impl_->open;
}

double MediaPlayer::Duration() const noexcept
{
    const QAudioFormat& format = impl_->decoded.format;
    if (!impl_->open || format.bytesPerFrame() <= 0 || format.sampleRate() <= 0)
        return 0;
    return double(impl_->decoded.pcm.size()) / format.bytesPerFrame() / format.sampleRate();
}

const QString& MediaPlayer::FileName() const noexcept
{
    return fileName_;
}
