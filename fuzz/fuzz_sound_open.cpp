// Arbitrary bytes as the carry sound: each input is written to a private file,
// located, checked and decoded as the player's worker does at a carry. A file
// libsndfile refuses ends in std::runtime_error, which is expected; anything else (a
// crash, a leak, a hang, runaway memory) is a finding.
#include "SoundFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

// One folder for the whole run, removed at exit; the file keeps the name the
// window stores, so libsndfile sees the same extension as in the program.
const QString& SoundPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("sounds")))
            std::abort();
        return dir.filePath(QStringLiteral("sounds/Slapper1.wav"));
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QFile file(SoundPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();

    try {
        const SoundData data = SoundFile::Open(SoundPath())->Decode();
        if (data.pcm.size() > SoundFile::MaxDecodedBytes ||
            data.pcm.size() % data.FrameBytes() != 0)
            std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
