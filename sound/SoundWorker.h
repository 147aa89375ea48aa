// What the player (MediaPlayer) and its worker thread share: the player
// leaves requests here and wakes the worker through an eventfd; the worker
// answers each lookup here. The worker's code is the module velbo-sound.so,
// so nothing but these fields crosses between the two.
#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

using SoundClock = std::chrono::steady_clock;

// A lookup's answer or a play request older than this belongs to no carry:
// the child has moved on.
inline constexpr auto StaleAfter = std::chrono::seconds(1);
// How long the worker's goodbye waits for the sound server.
inline constexpr auto GoodbyeWait = std::chrono::milliseconds(300);

// What came of looking for the sound at a carry: found and playable when
// `error` is empty, else the text for the error box.
struct SoundOpening
{
    QString error;
    double duration = 0;
};

struct SoundChannel
{
    explicit SoundChannel(QString name) : storedName(std::move(name)) {}
    SoundChannel(const SoundChannel&) = delete;
    SoundChannel& operator=(const SoundChannel&) = delete;
    ~SoundChannel()
    {
        if (wakeFd >= 0)
            close(wakeFd);
    }

    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::mutex mutex;
    std::condition_variable changed;

    const QString storedName;
    // The requests; only the last word counts for each.
    bool lookupAsked = false;
    enum class Sound
    {
        None,
        Play,
        Stop
    } sound = Sound::None;
    SoundClock::time_point playAsked;
    // Also read without the lock by a decode, which stops at its next chunk.
    std::atomic<bool> quit{false};

    // The answers.
    bool lookupBusy = false;
    // A carry stopped waiting for the lookup under way: its answer is thrown
    // away, so that no box or sound of that time comes out later.
    bool abandoned = false;
    std::optional<SoundOpening> outcome;
    SoundClock::time_point outcomeAt;
    bool finished = false;
};

// The module's one entry: runs the worker until a quit is asked for. The
// name carries the version of SoundChannel, so that a module of another
// version is refused rather than called.
using SoundWorkerEntry = void (*)(SoundChannel&) noexcept;
inline constexpr char SoundWorkerEntryName[] = "VelboRunSoundWorker4";
