#include "PulseSoundBackend.h"

#include <exception>
#include <memory>
#include <utility>

std::optional<QString> PulseSoundBackend::Open(const QString& storedName, double& duration) noexcept
{
    try {
        SoundFile file = SoundFile::Locate(storedName);
        if (!given_ || !(*given_ == file.Identity())) {
            // Whatever comes of this file, what the sound thread holds is no
            // longer what is on disk.
            given_.reset();
            file.ReadHeader();
            duration_ = file.Duration();
            given_ = file.Identity();
            server_.SetSound(std::make_unique<SoundFile>(std::move(file)));
        }
        duration = duration_;
        return std::nullopt;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
