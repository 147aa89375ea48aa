// What the private sound server's null sink plays (with-sound-server.sh), as
// a listener would hear it: parec records the sink's monitor in stereo, and
// each frame counts as loud as its louder channel. A recording in mono would
// average the two: PipeWire 1.4 now and then plays the first quantum of a
// mono sample (10.7 ms) on the left channel alone, the right one silent, and
// a mono recording heard that stretch at half its level, the shipped sound's
// peak with it (it lies in its first milliseconds).
// Each chunk is stamped as it arrives, and a frame's time is its chunk's
// stamp less the frames that follow it in the chunk.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

class Recorder
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 44100;

    explicit Recorder(int latencyMs = 20)
    {
        parec_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&parec_, &QProcess::readyReadStandardOutput, &parec_, [this] { Take(); });
        parec_.start(QStringLiteral("parec"),
                     {QStringLiteral("-d"), QStringLiteral("velbo_null.monitor"),
                      QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                      QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=2"),
                      QStringLiteral("--latency-msec=%1").arg(latencyMs)});
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder()
    {
        parec_.terminate();
        if (!parec_.waitForFinished(5000))
            parec_.kill();
        parec_.waitForFinished(5000);
    }

    bool Started(int timeoutMs = 10000) { return parec_.waitForStarted(timeoutMs); }
    qsizetype Frames() const { return qsizetype(heard_.size()); }
    // Full scale 1, the louder channel's sample with its sign.
    float At(qsizetype frame) const { return heard_[std::size_t(frame)]; }
    std::vector<float> Since(qsizetype frame) const
    {
        return {heard_.begin() + std::min(frame, Frames()), heard_.end()};
    }
    // Each channel apart, for what reaches both.
    std::vector<float> ChannelSince(int channel, qsizetype frame) const
    {
        const std::vector<float>& from = channel == 0 ? left_ : right_;
        return {from.begin() + std::min(frame, Frames()), from.end()};
    }
    float PeakSince(qsizetype frame) const
    {
        float peak = 0;
        for (qsizetype i = frame; i < Frames(); ++i)
            peak = std::max(peak, std::abs(At(i)));
        return peak;
    }
    Clock::time_point TimeOf(qsizetype frame) const { return times_[std::size_t(frame)]; }
    // The first frame recorded at or after `time`.
    qsizetype FrameAt(Clock::time_point time) const
    {
        return qsizetype(std::lower_bound(times_.begin(), times_.end(), time) - times_.begin());
    }

private:
    void Take()
    {
        const Clock::time_point now = Clock::now();
        pending_ += parec_.readAllStandardOutput();
        constexpr qsizetype frameBytes = 2 * sizeof(qint16);
        const qsizetype frames = pending_.size() / frameBytes;
        for (qsizetype i = 0; i < frames; ++i) {
            qint16 s[2] = {};
            std::memcpy(s, pending_.constData() + i * frameBytes, frameBytes);
            const float left = float(s[0]) / 32768.0f;
            const float right = float(s[1]) / 32768.0f;
            left_.push_back(left);
            right_.push_back(right);
            heard_.push_back(std::abs(left) >= std::abs(right) ? left : right);
            times_.push_back(now - std::chrono::microseconds((frames - 1 - i) * 1000000 / kRate));
        }
        pending_.remove(0, frames * frameBytes);
    }

    QProcess parec_;
    QByteArray pending_;
    std::vector<float> heard_;
    std::vector<float> left_;
    std::vector<float> right_;
    std::vector<Clock::time_point> times_;
};
