// What the player and its worker thread share: nothing else crosses between
// the program and the worker's code, the module velbo-sound.so.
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
    ~SoundChannel()
    {
        if (wakeFd >= 0)
            close(wakeFd);
    }

    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::mutex mutex;
    std::condition_variable changed;

    const QString storedName;
    // The requests; only the last word counts for each. A lookup stays
    // pending until it is answered.
    bool lookupPending = false;
    std::optional<SoundClock::time_point> playAsked;
    bool stopAsked = false;
    // Also read without the lock by a decode, which stops at its next chunk.
    std::atomic<bool> quit{false};

    // The answers. A carry stopped waiting for the pending lookup: its
    // answer is thrown away, so that no box or sound of that time comes out
    // later.
    bool abandoned = false;
    std::optional<SoundOpening> outcome;
    SoundClock::time_point outcomeAt;
    bool finished = false;
};

// The module's one entry, which runs until a quit is asked for. Its name
// carries SoundChannel's version: a module of another is refused, not called.
using SoundWorkerEntry = void (*)(SoundChannel&) noexcept;
inline constexpr char SoundWorkerEntryName[] = "VelboRunSoundWorker4";
