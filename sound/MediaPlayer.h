// The carry sound player: opens a sound file by its stored name and plays it
// on the desktop's sound server without waiting. The window owns one of these
// and calls Open() then Play() at every carry, so both stay cheap: Open()
// looks the file up anew each time but reads it again only when it has
// changed, and Play() only leaves a request for the sound thread.
#pragma once

#include "SoundFile.h"
#include "SoundServer.h"

#include <QString>

#include <optional>

class MediaPlayer
{
public:
    // fileName as stored, e.g. "sounds\\Slapper1.wav" (see SoundFile::Locate
    // for where it is looked for).
    explicit MediaPlayer(QString fileName);
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Closes the player if it is open (ending the sound), then finds the
    // file anew and checks that it is a sound that can be played, without
    // waiting for anything outside the process. Throws MediaError on failure;
    // the player is then closed.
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
    double duration_ = 0;
    // The file the sound thread holds, to tell whether it changed.
    std::optional<FileIdentity> given_;
    SoundServer server_;
};
