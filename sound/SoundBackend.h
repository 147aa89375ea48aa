// What plays the carry sound, as the program sees it across the module
// boundary: the module (velbo-sound.so) holds libsndfile, libpulse and their
// codecs, which the program loads only when a carry may come (SoundModule).
// Nothing but plain calls crosses the boundary: no exception leaves the
// module.
#pragma once

#include <QString>

#include <chrono>

// What came of looking for the sound at a carry.
struct SoundOpening
{
    enum class Result
    {
        // Found and playable; `duration` in seconds.
        Opened,
        // Missing or not playable; `error` is the text for the error box.
        Failed,
        // The file system did not answer in time: this carry stays silent
        // and reports nothing.
        Late
    };
    Result result = Result::Late;
    QString error;
    double duration = 0;
};

class SoundBackend
{
public:
    virtual ~SoundBackend() = default;

    // Starts looking for the file for the stored name, off the calling
    // thread, so that the Open() of a carry that follows finds the answer
    // ready; returns at once.
    virtual void LookAhead(const QString& storedName) noexcept = 0;
    // Finds the file for the stored name anew and checks that it can be
    // played, off the calling thread, waiting for the answer until
    // `deadline` at most.
    virtual SoundOpening Open(const QString& storedName,
                              std::chrono::steady_clock::time_point deadline) noexcept = 0;
    // Both return at once.
    virtual void Play() noexcept = 0;
    virtual void Stop() noexcept = 0;
};

// The module's one entry: a new backend, or null without memory for one.
// The name carries the version of this interface, so that a module of
// another version is refused rather than called.
using SoundBackendFactory = SoundBackend* (*)() noexcept;
inline constexpr char SoundBackendEntry[] = "VelboCreateSoundBackend2";
