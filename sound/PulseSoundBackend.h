// The sound backend of the module: the file found and checked at every
// Open() (SoundFile), decoded and played on the sound server's thread
// (SoundServer) only when it has changed.
#pragma once

#include "SoundBackend.h"
#include "SoundFile.h"
#include "SoundServer.h"

#include <optional>

class PulseSoundBackend final : public SoundBackend
{
public:
    std::optional<QString> Open(const QString& storedName, double& duration) noexcept override;
    void Play() noexcept override { server_.Play(); }
    void Stop() noexcept override { server_.Stop(); }

private:
    // The file the sound thread holds, to tell whether it changed.
    std::optional<FileIdentity> given_;
    double duration_ = 0;
    SoundServer server_;
};
