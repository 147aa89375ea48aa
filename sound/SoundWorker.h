// What the carry sound's player and its worker thread share. The player
// (MediaPlayer) leaves requests here and wakes the worker through an
// eventfd; the worker finds the file, decodes it and talks to the sound
// server, and answers each lookup here. The worker's code is the module
// velbo-sound.so (SoundWorker.cpp), which the worker thread loads itself
// before it runs it; nothing but these fields crosses the module boundary.
#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <unistd.h>

// What came of looking for the sound at a carry.
struct SoundOpening
{
    enum class Result
    {
        // Found and playable; `duration` in seconds.
        Opened,
        // Missing or not playable; `error` is the text for the error box.
        Failed,
        // Not answered in time: this carry stays silent and reports nothing.
        Late
    };
    Result result = Result::Late;
    QString error;
    double duration = 0;
};

struct SoundChannel
{
    using Clock = std::chrono::steady_clock;

    explicit SoundChannel(int fd) noexcept : wakeFd(fd) {}
    SoundChannel(const SoundChannel&) = delete;
    SoundChannel& operator=(const SoundChannel&) = delete;
    ~SoundChannel() { close(wakeFd); }

    const int wakeFd;
    std::mutex mutex;
    std::condition_variable changed;

    // The requests; only the last word counts for each.
    QString storedName;
    bool lookupAsked = false;
    enum class Sound
    {
        None,
        Play,
        Stop
    } sound = Sound::None;
    Clock::time_point playAsked;
    bool quit = false;
    // Read without the lock by a decode, which stops at its next read.
    std::atomic<bool> cancel{false};

    // The answers.
    bool lookupBusy = false;
    // A carry stopped waiting for the lookup under way: its outcome is
    // thrown away, so that no box or sound of that time comes out later.
    bool abandoned = false;
    std::optional<SoundOpening> outcome;
    Clock::time_point outcomeAt;
    bool finished = false;
};

// The module's one entry: runs the worker until a quit is asked for. The
// name carries the version of SoundChannel, so that a module of another
// version is refused rather than called.
using SoundWorkerEntry = void (*)(SoundChannel&) noexcept;
inline constexpr char SoundWorkerEntryName[] = "VelboRunSoundWorker3";
