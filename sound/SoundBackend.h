// What plays the carry sound, as the program sees it across the module
// boundary: the module (velbo-sound.so) holds libsndfile, libpulse and their
// codecs, which the program loads only when a carry may come (SoundModule).
// Nothing but plain calls crosses the boundary: no exception leaves the
// module.
#pragma once

#include <QString>

#include <optional>

class SoundBackend
{
public:
    virtual ~SoundBackend() = default;

    // Finds the file for the stored name anew and checks that it can be
    // played, without waiting for anything outside the process; the text for
    // the error box when it cannot, else nothing, and its duration in
    // seconds in `duration`.
    virtual std::optional<QString> Open(const QString& storedName, double& duration) noexcept = 0;
    // Both return at once.
    virtual void Play() noexcept = 0;
    virtual void Stop() noexcept = 0;
};

// The module's one entry: a new backend, or null without memory for one.
// The name carries the version of this interface, so that a module of
// another version is refused rather than called.
using SoundBackendFactory = SoundBackend* (*)() noexcept;
inline constexpr char SoundBackendEntry[] = "VelboCreateSoundBackend1";
