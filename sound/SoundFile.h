// The carry sound on disk: which file the stored name stands for, whether it
// is a sound that can be played at all, and its samples.
//
// All of it runs on the player's worker thread, never on the window's, since
// a folder on a share can keep any call on it waiting. Even there nothing
// waits for another process: a name that is a named pipe, a socket, a device
// or a folder is refused from its file status, without opening it for
// reading, and a lookup reads only the header of a regular file.
#pragma once

#include "MediaError.h"

#include <QByteArray>
#include <QString>

#include <sndfile.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>

// What tells one version of a file from another without reading it.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Decoded samples, interleaved, in the machine's byte order.
struct SoundData
{
    enum class Sample
    {
        Int16,
        Float32
    };
    Sample sample = Sample::Int16;
    int channels = 0;
    int rate = 0;
    std::vector<char> pcm;

    std::size_t FrameBytes() const;
};

class SoundFile
{
public:
    // The most a decoded sound may hold, whatever the file says: it is also
    // the largest sample the sound server keeps in its cache. A carry sound
    // lasts a fraction of a second; of a longer one only the start is kept.
    static constexpr std::size_t MaxDecodedBytes = 16 * 1024 * 1024;
    // What the sound server takes; a file beyond these is refused.
    static constexpr int MaxChannels = 32;
    static constexpr int MaxRate = 384000;

    // Finds the file for the stored name (its backslashes are folder
    // separators): relative to the working folder, then beside the program,
    // then in the folder "velbo" of each of the desktop's data folders; the
    // first name that exists is taken. Null when that name still stands for
    // the file `known` (from its status alone, without opening it), the
    // common case at a carry. Throws MediaError when none exists or the one
    // found is not a regular file.
    static std::unique_ptr<SoundFile> Locate(const QString& storedName,
                                             const std::optional<FileIdentity>& known = {});
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    ~SoundFile();

    const FileIdentity& Identity() const noexcept { return identity_; }

    // Reads and checks the header. Throws MediaError if libsndfile does not
    // take the file, it holds no frames, or the sound server could not play
    // its layout.
    void ReadHeader();
    // How long the part that Decode() keeps plays, in seconds; after
    // ReadHeader().
    double Duration() const noexcept;
    // Reads the samples, at most MaxDecodedBytes of them; stops early,
    // keeping what it has, when `cancel` becomes true, `goOn` (asked
    // between chunks) says no, the file ends or a read fails. Throws
    // std::bad_alloc, with the file still at its start, when there is no
    // memory for them. After ReadHeader().
    SoundData Decode(const std::atomic<bool>& cancel, const std::function<bool()>& goOn = {});

private:
    SoundFile() = default;
    bool AsInt16() const noexcept;
    std::int64_t KeptFrames() const noexcept;

    int fd_ = -1;
    FileIdentity identity_;
    SNDFILE* sndfile_ = nullptr;
    SF_INFO info_{};
};
