#include "SoundModule.h"

#include <QByteArray>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <dlfcn.h>

namespace {

struct Loader
{
    std::mutex mutex;
    std::condition_variable finished;
    bool loading = false;
    SoundBackendFactory factory = nullptr;
    bool told = false;
};

// Never destroyed: a loading thread may still run while the program ends.
Loader& State()
{
    static Loader* const state = new Loader;
    return *state;
}

// dlopen() is called from here, in the program, so that it searches the
// program's own RUNPATH. The module stays loaded for good: its sound thread
// may outlive any one player.
SoundBackendFactory Load(QByteArray& error) noexcept
{
    void* module = dlopen("velbo-sound.so", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        error = dlerror();
        return nullptr;
    }
    auto* factory = reinterpret_cast<SoundBackendFactory>(dlsym(module, SoundBackendEntry));
    if (factory == nullptr) {
        error = dlerror();
        dlclose(module);
    }
    return factory;
}

} // namespace

void SoundModule::Prepare() noexcept
{
    Loader& state = State();
    const std::lock_guard lock(state.mutex);
    if (state.factory != nullptr || state.loading) {
        return;
    }
    state.loading = true;
    try {
        std::thread([&state] {
            QByteArray error;
            const SoundBackendFactory factory = Load(error);
            const std::lock_guard lock(state.mutex);
            state.factory = factory;
            state.loading = false;
            state.finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        state.loading = false;
    }
}

std::unique_ptr<SoundBackend> SoundModule::Create() noexcept
{
    Loader& state = State();
    std::unique_lock lock(state.mutex);
    state.finished.wait(lock, [&state] { return !state.loading; });
    if (state.factory == nullptr) {
        QByteArray error;
        state.factory = Load(error);
        if (state.factory == nullptr) {
            if (!state.told) {
                qWarning("No carry sound: %s", error.constData());
                state.told = true;
            }
            return nullptr;
        }
    }
    return std::unique_ptr<SoundBackend>(state.factory());
}
