// The carry sound player: opens a sound file by its stored name and plays it
// on the desktop's sound server without waiting. The window owns one of these
// and calls Open() then Play() at every carry.
//
// Everything that can wait on the world outside (the file's folders, the
// sound server, the loading of libsndfile and libpulse) happens on one
// worker thread of the player's own, whose code is a module loaded when a
// carry may first come, so that none of it is loaded at start. The window's
// thread only leaves requests for it, and waits for a lookup's answer at
// most MaxWait.
#pragma once

#include "MediaError.h"

#include <QString>

#include <chrono>
#include <memory>
#include <thread>

struct SoundChannel;
struct SoundOpening;

class MediaPlayer
{
public:
    // fileName as stored, e.g. "sounds\\Slapper1.wav" (see SoundFile::Locate
    // for where it is looked for).
    explicit MediaPlayer(QString fileName);
    // Ends the sound and takes it out of the server's cache; a worker held by
    // the file system or a stopped server is left behind rather than waited for.
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // The longest Open() waits for an answer, however the folders answer:
    // a carry that comes later is silent.
    static constexpr std::chrono::milliseconds MaxWait{50};

    // Starts the worker, which loads the sound's code, and returns at once.
    void Prepare() noexcept;
    // Also has the worker look for the file ahead of an Open() that is about
    // to come; returns at once.
    void LookAhead() noexcept;
    // Closes the player if it is open (ending the sound), then finds the
    // file anew and checks that it is a sound that can be played, waiting at
    // most MaxWait. Throws MediaError on failure; the player is then closed.
    // When the sound's code could not be loaded, or the file system did not
    // answer in time, the player opens with nothing to play.
    void Open();
    // Starts the opened sound from its beginning, ending it first if it
    // still plays, and returns at once. Never throws and never shows
    // anything: without an open file or a sound server nothing is heard.
    void Play() noexcept;
    // Ends the sound if it plays.
    void Close() noexcept;
    bool IsOpen() const noexcept { return open_; }
    // How long the opened sound plays, in seconds (0 when nothing is open).
    double Duration() const noexcept { return open_ ? duration_ : 0.0; }

private:
    // Whether a worker runs, started now if need be.
    bool Started() noexcept;
    void Wake() noexcept;
    SoundOpening Look(std::chrono::steady_clock::time_point deadline) noexcept;

    QString fileName_;
    bool open_ = false;
    // Open, but with nothing to play.
    bool silent_ = false;
    double duration_ = 0;
    std::shared_ptr<SoundChannel> channel_;
    std::thread worker_;
};
