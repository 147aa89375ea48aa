// The carry sound on disk, for the player's worker thread only, since a folder
// on a share can keep any call waiting. Even there nothing waits for another
// process: a pipe, a socket, a device or a folder is refused from its status.
#pragma once

#include <QString>

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <sys/types.h>

// Device, inode, size and modification time (seconds, nanoseconds): what
// tells one version of a file from another without reading it.
using FileIdentity = std::tuple<dev_t, ino_t, off_t, std::int64_t, long>;

// Decoded samples, interleaved, in the machine's byte order.
struct SoundData
{
    bool isFloat = false; // else 16-bit
    int channels = 0;
    int rate = 0;
    std::vector<char> pcm;

    std::size_t FrameBytes() const { return std::size_t(channels) * (isFloat ? 4 : 2); }
};

class SoundFile
{
public:
    // Also the largest sample the sound server caches: of a longer sound only
    // the start is kept.
    static constexpr std::size_t MaxDecodedBytes = 16 * 1024 * 1024;
    // The sound server's limits; a file beyond them is refused.
    static constexpr int MaxChannels = 32;
    static constexpr int MaxRate = 384000;

    // Finds the file for the stored name (its backslashes separate folders):
    // relative to the working folder, then beside the program, then in
    // "velbo" under each of the desktop's data folders; the first name that
    // exists is taken and its header read. Null when it is still the file
    // `known`, told from its status alone. Throws std::runtime_error, with the
    // text for the error box, when no name exists, or the file is not a
    // regular file, libsndfile refuses it, it holds no frames or the sound
    // server could not play its layout.
    static std::unique_ptr<SoundFile> Open(const QString& storedName,
                                           const std::optional<FileIdentity>& known = {});
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    ~SoundFile();

    const FileIdentity& Identity() const noexcept { return identity_; }
    // How long the part that Decode() keeps plays, in seconds.
    double Duration() const noexcept { return double(keptFrames_) / info_.samplerate; }
    // Reads at most MaxDecodedBytes of samples; stops early, keeping what it
    // has, when `goOn` (asked between chunks) says no or a read fails.
    // Throws std::bad_alloc when there is no memory for them.
    SoundData Decode(const std::function<bool()>& goOn = {});

private:
    SoundFile() = default;
    void ReadHeader();

    int fd_ = -1;
    FileIdentity identity_;
    SNDFILE* sndfile_ = nullptr;
    SF_INFO info_{};
    bool isFloat_ = false;
    sf_count_t keptFrames_ = 0;
};
