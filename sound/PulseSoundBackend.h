// The sound backend of the module: the file found and checked at every
// carry on the lookup thread (SoundLookup), decoded and played on the sound
// server's thread (SoundServer) only when it has changed.
#pragma once

#include "SoundBackend.h"
#include "SoundLookup.h"
#include "SoundServer.h"

class PulseSoundBackend final : public SoundBackend
{
public:
    void LookAhead(const QString& storedName) noexcept override { lookup_.Ask(storedName); }
    SoundOpening Open(const QString& storedName,
                      std::chrono::steady_clock::time_point deadline) noexcept override
    {
        return lookup_.Take(storedName, deadline);
    }
    void Play() noexcept override { server_.Play(); }
    void Stop() noexcept override { server_.Stop(); }

private:
    SoundServer server_;
    // Gone before the server it hands files to.
    SoundLookup lookup_{server_};
};
