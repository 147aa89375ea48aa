// The entry that the program looks up when it opens the module.
#include "PulseSoundBackend.h"

extern "C" __attribute__((visibility("default"))) SoundBackend* VelboCreateSoundBackend2() noexcept
{
    static_assert(sizeof(SoundBackendEntry) == sizeof("VelboCreateSoundBackend2"));
    try {
        return new PulseSoundBackend();
    } catch (...) {
        return nullptr;
    }
}
