#include "SoundFile.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString& message)
{
    throw MediaError(message.toStdString());
}

// libsndfile words a failed system call this way; a failure of our own
// calls reads the same.
[[noreturn]] void FailSystem(int error)
{
    Fail(QStringLiteral("System error : %1.").arg(QString::fromLocal8Bit(std::strerror(error))));
}

QString SndfileMessage(SNDFILE* file)
{
    const char* text = sf_strerror(file);
    if (text == nullptr || *text == '\0')
        return QStringLiteral("Unknown error code");
    return QString::fromLocal8Bit(text);
}

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

[[noreturn]] void FailNotRegular(const QByteArray& path, mode_t mode)
{
    Fail(QStringLiteral("%1 is %2, not a sound file.")
             .arg(QFile::decodeName(path), QLatin1String(KindOf(mode))));
}

// The folder the running program was started from, byte for byte: a folder
// name need not be valid in any encoding.
QByteArray ProgramFolder()
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || std::size_t(length) >= buffer.size())
        return {};
    const QByteArray path(buffer.data(), qsizetype(length));
    const qsizetype slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : QByteArray("/");
}

QByteArray Joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Encodings with at most 16 bits of resolution are decoded as Int16 without
// loss; anything finer (24/32-bit, float, compressed) as Float32.
bool FitsInt16(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
        return true;
    default:
        return false;
    }
}

// The places Locate() looks, best first, as the file system spells them.
std::vector<QByteArray> CandidatePaths(const QString& storedName)
{
    QString name = storedName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QByteArray encoded = QFile::encodeName(name);
    if (encoded.startsWith('/'))
        return {encoded};

    std::vector<QByteArray> paths{encoded};
    if (const QByteArray folder = ProgramFolder(); !folder.isEmpty())
        paths.push_back(Joined(folder, encoded));
    // Then the desktop's data folders ($XDG_DATA_HOME, then $XDG_DATA_DIRS,
    // by default /usr/local/share and /usr/share), where an installed Velbo
    // keeps its sound.
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        paths.push_back(Joined(QFile::encodeName(folder), "velbo/" + encoded));
    return paths;
}

} // namespace

std::size_t SoundData::FrameBytes() const
{
    const std::size_t sampleBytes = sample == Sample::Int16 ? sizeof(std::int16_t) : sizeof(float);
    return std::size_t(channels) * sampleBytes;
}

std::unique_ptr<SoundFile> SoundFile::Locate(const QString& storedName,
                                             const std::optional<FileIdentity>& known)
{
    const auto identityOf = [](const struct stat& status) {
        return FileIdentity{status.st_dev, status.st_ino, status.st_size,
                            std::int64_t(status.st_mtim.tv_sec), status.st_mtim.tv_nsec};
    };
    const std::vector<QByteArray> paths = CandidatePaths(storedName);
    int firstError = ENOENT;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        struct stat status = {};
        if (stat(paths[i].constData(), &status) != 0) {
            if (i == 0)
                firstError = errno;
            continue;
        }
        if (!S_ISREG(status.st_mode))
            FailNotRegular(paths[i], status.st_mode);
        if (known && *known == identityOf(status))
            return nullptr;

        // Non-blocking, in case the name was turned into a pipe or a device
        // since it was looked at; what was opened is then checked again.
        const int fd = open(paths[i].constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            FailSystem(errno);
        std::unique_ptr<SoundFile> file(new SoundFile);
        file->fd_ = fd;
        if (fstat(fd, &status) != 0)
            FailSystem(errno);
        if (!S_ISREG(status.st_mode))
            FailNotRegular(paths[i], status.st_mode);
        file->identity_ = identityOf(status);
        return file;
    }
    // Found nowhere: the reason the first place gave, as the user would
    // expect the working folder to be looked at first.
    FailSystem(firstError);
}

SoundFile::~SoundFile()
{
    if (sndfile_ != nullptr)
        sf_close(sndfile_);
    close(fd_);
}

void SoundFile::ReadHeader()
{
    if (sndfile_ != nullptr)
        return;
    info_ = {};
    // The descriptor stays ours: libsndfile does not close it, not even when
    // it refuses the file.
    sndfile_ = sf_open_fd(fd_, SFM_READ, &info_, SF_FALSE);
    if (sndfile_ == nullptr)
        Fail(SndfileMessage(nullptr));
    if (info_.frames <= 0)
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
}

bool SoundFile::AsInt16() const noexcept
{
    return FitsInt16(info_.format);
}

std::int64_t SoundFile::KeptFrames() const noexcept
{
    if (info_.channels <= 0)
        return 0;
    const std::size_t sampleBytes = AsInt16() ? sizeof(std::int16_t) : sizeof(float);
    const auto capFrames =
        std::int64_t(MaxDecodedBytes / (std::size_t(info_.channels) * sampleBytes));
    return std::min<std::int64_t>(info_.frames, capFrames);
}

double SoundFile::Duration() const noexcept
{
    if (info_.samplerate <= 0)
        return 0;
    return double(KeptFrames()) / double(info_.samplerate);
}

// Reads until libsndfile has no more frames rather than trusting the header
// alone: a header may promise more than the file holds, and the frames that
// are really there are still worth playing.
SoundData SoundFile::Decode(const std::atomic<bool>& cancel, const std::function<bool()>& goOn)
{
    SoundData out;
    if (sndfile_ == nullptr)
        return out;
    out.sample = AsInt16() ? SoundData::Sample::Int16 : SoundData::Sample::Float32;
    out.channels = info_.channels;
    out.rate = info_.samplerate;
    const std::size_t frameBytes = out.FrameBytes();
    const std::int64_t keptFrames = KeptFrames();
    const sf_count_t chunkFrames = std::max(1, 16384 / info_.channels);

    out.pcm.resize(std::size_t(keptFrames) * frameBytes);
    std::int64_t done = 0;
    while (done < keptFrames && !cancel.load(std::memory_order_relaxed) && (!goOn || goOn())) {
        const sf_count_t want = std::min<sf_count_t>(chunkFrames, keptFrames - done);
        char* at = out.pcm.data() + std::size_t(done) * frameBytes;
        // The buffer comes from operator new, aligned for either type.
        const sf_count_t got = out.sample == SoundData::Sample::Int16
                                   ? sf_readf_short(sndfile_, reinterpret_cast<short*>(at), want)
                                   : sf_readf_float(sndfile_, reinterpret_cast<float*>(at), want);
        if (got <= 0)
            break;
        done += got;
    }
    out.pcm.resize(std::size_t(done) * frameBytes);
    out.pcm.shrink_to_fit();
    return out;
}
