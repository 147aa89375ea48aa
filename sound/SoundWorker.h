// What the player and its worker thread share: nothing else crosses between
// the program and the worker's code, the module velbo-sound.so.
#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

using SoundClock = std::chrono::steady_clock;

// A lookup answered later than this after its carry belongs to no carry: the
// child has moved on, and neither its sound nor its error box comes out. No
// order of events tells a lookup held by a share that answers late from one
// that answered at once; only the time does.
inline constexpr auto AnswerWithin = std::chrono::milliseconds(200);
// How long the worker's goodbye waits for the sound server.
inline constexpr auto GoodbyeWait = std::chrono::milliseconds(300);

// What came of the lookups up to `look`: the file found and playable, with
// its duration, when `error` is empty, else the text for the error box. No
// error when it came too late: its carry has neither a sound nor a box.
struct SoundAnswer
{
    std::uint64_t look = 0;
    QString error = {};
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

    const QString storedName;
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::mutex mutex;
    std::condition_variable changed;

    // Under the lock, the newest word of each: the lookup asked (0: none) and
    // when, and whether to end the sound playing and then play it again (once
    // that lookup has answered).
    std::uint64_t look = 0;
    SoundClock::time_point lookAsked;
    bool end = false;
    bool play = false;
    // Also read without the lock by a decode, which stops at its next chunk.
    std::atomic<bool> quit{false};

    // Called by the worker, under the lock, with each lookup's answer; it
    // must only hand it on. Empty once the player has gone.
    std::function<void(SoundAnswer)> answer;
    bool finished = false;
};

// The module's one entry, which runs until a quit is asked for. Its name
// carries SoundChannel's version: a module of another is refused, not called.
using SoundWorkerEntry = void (*)(SoundChannel&) noexcept;
inline constexpr char SoundWorkerEntryName[] = "VelboRunSoundWorker6";
