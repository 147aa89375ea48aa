// The carry sound player. Everything that can wait on the world outside (the
// file's folders, the sound server, loading libsndfile and libpulse) happens
// on a worker thread of its own, whose code is the module velbo-sound.so,
// loaded when a carry may first come rather than at start. The caller's
// thread only leaves requests, and waits for a lookup at most MaxWait.
#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

// What the user reads in the error box when the sound cannot be opened:
// libsndfile's own message where libsndfile refused the file, else one in
// the same words.
class MediaError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct SoundChannel;
struct SoundOpening;

class MediaPlayer
{
public:
    // fileName as stored, e.g. "sounds\\Slapper1.wav" (see SoundFile::Open).
    explicit MediaPlayer(QString fileName);
    // Takes the sound out of the server's cache; a worker held by the file
    // system or a stopped server is left behind rather than waited for.
    ~MediaPlayer();

    // A carry that finds no answer by then is silent.
    static constexpr std::chrono::milliseconds MaxWait{50};

    // Starts the worker, which loads the sound's code.
    void Prepare() noexcept;
    // Also has the worker look for the file ahead of an Open() about to come.
    void LookAhead() noexcept;
    // Closes the player, then finds the file anew and checks that it can be
    // played. Throws MediaError on failure, the player then closed. When the
    // sound's code could not be loaded, or the folders did not answer in
    // time, the player opens with nothing to play.
    void Open();
    // Starts the sound from its beginning, ending it first if it still
    // plays. Without an open file or a sound server nothing is heard.
    void Play() noexcept;
    // Ends the sound if it plays.
    void Close() noexcept;
    bool IsOpen() const noexcept { return open_; }
    // In seconds; 0 when nothing is open.
    double Duration() const noexcept { return open_ ? duration_ : 0.0; }

private:
    // Whether a worker runs, started now if need be.
    bool Started() noexcept;
    void Wake() noexcept;
    // Empty when not answered in time.
    std::optional<SoundOpening> Look() noexcept;

    QString fileName_;
    bool open_ = false;
    // Open, but with nothing to play.
    bool silent_ = false;
    double duration_ = 0;
    std::shared_ptr<SoundChannel> channel_;
    std::thread worker_;
};
