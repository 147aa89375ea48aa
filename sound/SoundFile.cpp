#include "SoundFile.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// In libsndfile's words for a failed system call.
[[noreturn]] void FailSystem(int error)
{
    Fail(QStringLiteral("System error : %1.").arg(QString::fromLocal8Bit(std::strerror(error))));
}

[[noreturn]] void FailNotRegular(const fs::path& path, mode_t mode)
{
    const char* kind = S_ISDIR(mode)                    ? "a folder"
                       : S_ISFIFO(mode)                 ? "a named pipe"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : "not a regular file";
    Fail(QStringLiteral("%1 is %2, not a sound file.")
             .arg(QFile::decodeName(path.c_str()), QLatin1String(kind)));
}

FileIdentity IdentityOf(const struct stat& status)
{
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
            status.st_mtim.tv_nsec};
}

// Best first, byte for byte: a folder's name need not be valid in any
// encoding.
std::vector<fs::path> CandidatePaths(const QString& storedName)
{
    const fs::path name = QFile::encodeName(QString(storedName).replace(u'\\', u'/')).toStdString();
    if (name.is_absolute())
        return {name};
    std::vector<fs::path> paths{name};
    std::error_code error;
    if (const fs::path program = fs::read_symlink("/proc/self/exe", error); !error)
        paths.push_back(program.parent_path() / name);
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        paths.push_back(fs::path(QFile::encodeName(folder).toStdString()) / "velbo" / name);
    return paths;
}

} // namespace

std::unique_ptr<SoundFile> SoundFile::Open(const QString& storedName,
                                           const std::optional<FileIdentity>& known)
{
    int firstError = 0;
    for (const fs::path& path : CandidatePaths(storedName)) {
        struct stat status = {};
        if (stat(path.c_str(), &status) != 0) {
            // Found nowhere: the user expects the working folder's reason.
            firstError = firstError != 0 ? firstError : errno;
            continue;
        }
        if (!S_ISREG(status.st_mode))
            FailNotRegular(path, status.st_mode);
        if (known && *known == IdentityOf(status))
            return nullptr;

        // Non-blocking, in case the name became a pipe or a device since it
        // was looked at; what was opened is checked again.
        std::unique_ptr<SoundFile> file(new SoundFile);
        file->fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (file->fd_ < 0 || fstat(file->fd_, &status) != 0)
            FailSystem(errno);
        if (!S_ISREG(status.st_mode))
            FailNotRegular(path, status.st_mode);
        file->identity_ = IdentityOf(status);
        file->ReadHeader();
        return file;
    }
    FailSystem(firstError);
}

void SoundFile::ReadHeader()
{
    // The descriptor stays ours: libsndfile does not close it, not even when
    // it refuses the file.
    sndfile_ = sf_open_fd(fd_, SFM_READ, &info_, SF_FALSE);
    if (sndfile_ == nullptr) {
        const char* text = sf_strerror(nullptr);
        Fail(text != nullptr && *text != '\0' ? QString::fromLocal8Bit(text)
                                              : QStringLiteral("Unknown error code"));
    }
    if (info_.frames <= 0 || info_.channels <= 0 || info_.samplerate <= 0)
        Fail(QStringLiteral("File contains no audio data."));
    if (info_.channels > MaxChannels) {
        Fail(QStringLiteral("The sound has %1 channels; at most %2 can be played.")
                 .arg(info_.channels)
                 .arg(MaxChannels));
    }
    if (info_.samplerate > MaxRate) {
        Fail(QStringLiteral("The sound runs at %1 Hz; at most %2 Hz can be played.")
                 .arg(info_.samplerate)
                 .arg(MaxRate));
    }
    // Encodings of at most 16 bits decode to 16-bit samples without loss.
    constexpr int narrow[] = {SF_FORMAT_PCM_S8,   SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16,
                              SF_FORMAT_ULAW,     SF_FORMAT_ALAW,   SF_FORMAT_IMA_ADPCM,
                              SF_FORMAT_MS_ADPCM, SF_FORMAT_GSM610};
    isFloat_ = std::find(std::begin(narrow), std::end(narrow), info_.format & SF_FORMAT_SUBMASK) ==
               std::end(narrow);
    const std::size_t frameBytes = SoundData{isFloat_, info_.channels, 0, {}}.FrameBytes();
    keptFrames_ = std::min<sf_count_t>(info_.frames, MaxDecodedBytes / frameBytes);
}

SoundFile::~SoundFile()
{
    if (sndfile_ != nullptr)
        sf_close(sndfile_);
    if (fd_ >= 0)
        close(fd_);
}

// Reads until libsndfile has no more frames rather than trusting the header:
// a header may promise more than the file holds, and the frames that are
// there are still worth playing.
SoundData SoundFile::Decode(const std::function<bool()>& goOn)
{
    SoundData out{isFloat_, info_.channels, info_.samplerate, {}};
    const std::size_t frameBytes = out.FrameBytes();
    // Small enough for the worker to answer a carry between two chunks.
    const sf_count_t chunkFrames = std::max(1, 16384 / info_.channels);
    out.pcm.resize(std::size_t(keptFrames_) * frameBytes);
    sf_count_t done = 0;
    while (done < keptFrames_ && (!goOn || goOn())) {
        const sf_count_t want = std::min(chunkFrames, keptFrames_ - done);
        char* at = out.pcm.data() + std::size_t(done) * frameBytes;
        // The buffer comes from operator new, aligned for either type.
        const sf_count_t got = isFloat_
                                   ? sf_readf_float(sndfile_, reinterpret_cast<float*>(at), want)
                                   : sf_readf_short(sndfile_, reinterpret_cast<short*>(at), want);
        if (got <= 0)
            break;
        done += got;
    }
    out.pcm.resize(std::size_t(done) * frameBytes);
    out.pcm.shrink_to_fit();
    return out;
}
