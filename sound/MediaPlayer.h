// The carry sound player: opens a sound file by its stored name, decodes it
// whole with libsndfile and plays it on the default audio output without
// waiting. The window owns one of these and calls Open() then Play() at every
// carry, so both stay cheap when nothing has changed.
#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

// Raised by Open(); what() is libsndfile's own message, so the window can show
// the user the same words the decoder gave.
class MediaError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class MediaPlayer
{
public:
    // fileName as stored, e.g. "sounds\\Slapper1.wav" (see Open for how it is found).
    explicit MediaPlayer(QString fileName);
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Closes the device if one is open (stopping playback), then finds the
    // file anew and decodes it, synchronously. The stored name's backslashes
    // become slashes and the name is looked for, in this order, relative to
    // the working directory, beside the executable, and in the installed data
    // folder; the first that exists is used. Throws MediaError on failure
    // (nothing found: the message for the working-directory candidate; a file
    // without any audio frames is a failure too); the player is then closed.
    void Open();
    // Starts playback of the opened file from its beginning, restarting it if
    // it is still playing, and returns at once. Never throws and never shows
    // anything: without an open file, an application object, a sound server
    // or an output device it does nothing.
    void Play() noexcept;
    // Stops playback and drops the decoded sound.
    void Close() noexcept;
    bool IsOpen() const noexcept;
    // How long the opened sound plays, in seconds (0 when nothing is open).
    double Duration() const noexcept;

    const QString& FileName() const noexcept;

private:
    struct Impl;
    QString fileName_;
    std::unique_ptr<Impl> impl_;
};
