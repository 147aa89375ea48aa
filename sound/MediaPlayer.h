// The carry sound player. Everything that can wait on the world outside (the
// file's folders, the sound server, loading libsndfile and libpulse) happens
// on a worker thread of its own, whose code is the module velbo-sound.so,
// loaded when a carry may first come rather than at start. The caller's
// thread only leaves requests and never waits: what the worker found comes
// back to it as a queued call, answered().
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <utility>

struct SoundChannel;
struct SoundAnswer;

class MediaPlayer : public QObject
{
    Q_OBJECT

public:
    // fileName as stored, e.g. "sounds\\Slapper1.wav" (see SoundFile::Open).
    explicit MediaPlayer(QString fileName, QObject* parent = nullptr);
    // Takes the sound out of the server's cache; a worker held by the file
    // system or a stopped server is left behind rather than waited for.
    ~MediaPlayer() override;

    // Starts the worker, which loads the sound's code.
    void Start() noexcept { Started(); }
    // Ends the sound, then has the file found anew and checked that it can be
    // played. `request` names the caller's event: however many Open()s it
    // makes, it is answered once. Unanswered when the sound's code cannot be
    // loaded.
    void Open(std::uint64_t request = 0) noexcept;
    // Starts the sound from its beginning once the Open() before it has found
    // the file, ending it first if it still plays. Without an open file or a
    // sound server nothing is heard.
    void Play() noexcept;
    // Ends the sound if it plays.
    void Close() noexcept;
    // As the newest answer left it; in seconds, 0 when nothing is open.
    bool IsOpen() const noexcept { return duration_ > 0; }
    double Duration() const noexcept { return duration_; }
    // Whether an Open() still waits for the worker.
    bool Answering() const noexcept { return !asked_.empty(); }

Q_SIGNALS:
    // The file found and playable (an empty `error`), or the text for the
    // error box.
    void answered(quint64 request, const QString& error);

private:
    // Whether a worker runs, started now if need be.
    bool Started() noexcept;
    void Ask(bool play, std::uint64_t look = 0) noexcept;
    void Wake() noexcept;
    void Take(const SoundAnswer& answer);

    QString fileName_;
    double duration_ = 0;
    std::uint64_t looks_ = 0;
    std::uint64_t closedAt_ = 0; // the last look a Close() came after
    std::deque<std::pair<std::uint64_t, std::uint64_t>> asked_; // the caller's request, its look
    bool wakeQueued_ = false;
    std::shared_ptr<SoundChannel> channel_;
    std::thread worker_;
};
