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

    // All three return at once.
    // The sound that later Play() calls play; `file` has read its header.
    void SetSound(std::unique_ptr<SoundFile> file) noexcept;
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

    bool EnsureLoop() noexcept;
    void Wake() noexcept;

    std::mutex mutex_;
    Requests requests_;
    std::condition_variable finished_;
    bool loopFinished_ = false;
    std::unique_ptr<Loop> loop_;
};
