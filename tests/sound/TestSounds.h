// Sounds made by the tests themselves with libsndfile (a steady tone of known
// length in any layout libsndfile writes), libsndfile's own verdict on a
// file, and a file read back as one mono track for comparing with what the
// sound server played.
#pragma once

#include <QFile>
#include <QString>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace testsounds {

// A 440 Hz tone of `seconds`, the same in every channel, at `amplitude` of
// full scale, with 5 ms fades so it starts and ends without a click, and
// then `quietAfter` seconds of silence.
inline bool WriteTone(const QString& path, int format, int channels, int rate, double seconds,
                      double amplitude = 0.5, double quietAfter = 0)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;

    const auto frames = static_cast<sf_count_t>(std::lround(seconds * rate));
    const auto quietFrames = static_cast<sf_count_t>(std::lround(quietAfter * rate));
    const double fade = 0.005 * rate;
    std::vector<double> samples(static_cast<std::size_t>(frames + quietFrames) *
                                std::size_t(channels));
    for (sf_count_t i = 0; i < frames; ++i) {
        const double envelope = std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
        const double value =
            amplitude * envelope * std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / rate);
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(i) * std::size_t(channels) + std::size_t(c)] = value;
    }
    const bool written =
        sf_writef_double(file, samples.data(), frames + quietFrames) == frames + quietFrames;
    return sf_close(file) == 0 && written;
}

// What libsndfile itself says when asked to open `path`, or nothing when it
// opens the file.
inline std::optional<QString> SndfileRefusal(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file != nullptr) {
        sf_close(file);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(sf_strerror(nullptr));
}

struct MonoTrack
{
    std::vector<float> samples; // channels averaged, full scale = 1
    int rate = 0;
};

inline std::optional<MonoTrack> ReadMono(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr)
        return std::nullopt;
    MonoTrack track;
    track.rate = info.samplerate;
    std::vector<float> frame(std::size_t(info.channels) * 1024);
    sf_count_t got = 0;
    while ((got = sf_readf_float(file, frame.data(), 1024)) > 0) {
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < info.channels; ++c)
                sum += frame[std::size_t(i) * std::size_t(info.channels) + std::size_t(c)];
            track.samples.push_back(sum / float(info.channels));
        }
    }
    sf_close(file);
    return track;
}

} // namespace testsounds
