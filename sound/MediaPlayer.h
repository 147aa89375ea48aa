// The carry sound player: opens a sound file by its stored name and plays it
// on the desktop's sound server without waiting. The window owns one of these
// and calls Open() then Play() at every carry, so both stay cheap: Open()
// takes what a lookup on a thread of its own found (SoundLookup.h), started
// at the press before the carry or by Open() itself, and the file is read
// again only when it has changed; Play() only leaves a request for the sound
// thread. The window's thread never waits on the file system for more than
// MaxWait. The code that does it is a module loaded at the first Prepare()
// or Open() (SoundModule.h).
#pragma once

#include "MediaError.h"

#include <QString>

#include <chrono>
#include <memory>

class SoundBackend;

class MediaPlayer
{
public:
    // fileName as stored, e.g. "sounds\\Slapper1.wav" (see SoundFile::Locate
    // for where it is looked for).
    explicit MediaPlayer(QString fileName);
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // The longest Open() waits for the file system (for the sound's code to
    // load, and for the lookup), however the folders answer.
    static constexpr std::chrono::milliseconds MaxWait{50};

    // Loads the sound's code ahead of the first Open(), off this thread, and
    // returns at once.
    void Prepare() noexcept;
    // Also looks for the file ahead of an Open() that is about to come, off
    // this thread; returns at once.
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
    QString fileName_;
    bool open_ = false;
    // Open, but with nothing to play.
    bool silent_ = false;
    double duration_ = 0;
    std::unique_ptr<SoundBackend> backend_;
};
