// The carry sound's road to the desktop's sound server (PulseAudio, or
// PipeWire through its PulseAudio server), through libpulse.
//
// Everything that talks to the server runs on a thread of its own, around a
// libpulse main loop: the window's thread only leaves a request and wakes
// that thread through an eventfd, and never calls libpulse, so no server,
// however slow, stopped or broken, can hold the window up.
//
// A sound is decoded once, on that thread, and uploaded into the server's
// sample cache under a name of this process's own; each Play() is then one
// play-sample request, which the server mixes and converts itself. A Play()
// while the sound still plays ends the playing one first, so two never
// overlap (but on PipeWire 0.x, which crashes on that: see mayEnd). Without a server, or when the
// thread or the connection cannot be made, nothing plays and nothing is reported; the next Play()
// tries again, so a server that comes back is heard at the next carry.
#pragma once

#include "SoundFile.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class SoundServer
{
public:
    SoundServer();
    // Ends the sound, takes this process's samples out of the server's cache
    // and stops the thread; waits for the server's answer at most a few
    // hundred milliseconds.
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // All three return at once, and may be called from any thread.
    // The sound that later Play() calls play; `file` has read its header.
    // What it replaces, if the sound thread had not taken it yet, is handed
    // back, so that the caller closes it where a slow close does no harm.
    std::unique_ptr<SoundFile> SetSound(std::unique_ptr<SoundFile> file) noexcept;
    void Play() noexcept;
    // Ends the sound if it is playing.
    void Stop() noexcept;

private:
    struct Loop;
    // What the window's thread leaves for the sound thread: only the last
    // word counts for each.
    struct Requests
    {
        std::unique_ptr<SoundFile> file;
        enum class Sound
        {
            None,
            Play,
            Stop
        } sound = Sound::None;
        std::chrono::steady_clock::time_point playAsked;
        bool shutdown = false;
        bool quit = false;
    };

    // What the sound thread shares with its owner; it outlives the owner
    // when the thread has to be left behind at the exit (see the destructor).
    struct Shared
    {
        std::mutex mutex;
        Requests requests;
        std::condition_variable finished;
        bool loopFinished = false;
        // Set when the owner has gone without the thread: it frees its Loop.
        bool orphaned = false;
    };

    bool EnsureLoop() noexcept;
    void Wake() noexcept;

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    // Guards loop_, which the window's thread and the lookup thread may both
    // start.
    std::mutex loopMutex_;
    std::unique_ptr<Loop> loop_;
};

// Makes the calling thread, one of the sound's own, yield to the window's
// thread rather than take over its processor when woken.
void KeepOffTheWindowsThread() noexcept;
