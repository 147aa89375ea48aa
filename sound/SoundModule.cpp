#include "SoundModule.h"

#include <QByteArray>
#include <QtGlobal>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>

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

// The folders the dynamic loader searches for a library that the program
// itself needs, in its order (LD_LIBRARY_PATH, the program's RUNPATH, the
// system's), $ORIGIN resolved. Asked of the loader rather than left to
// dlopen(), which searches the RUNPATH of whoever calls it: a sanitizer's
// runtime, say, that stands in for dlopen().
std::vector<QByteArray> SearchFolders()
{
    std::vector<QByteArray> folders;
    void* program = dlopen(nullptr, RTLD_LAZY);
    if (program == nullptr) {
        return folders;
    }
    Dl_serinfo size{};
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0) {
        const std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(
            static_cast<Dl_serinfo*>(std::malloc(size.dls_size)), &std::free);
        if (info && dlinfo(program, RTLD_DI_SERINFOSIZE, info.get()) == 0 &&
            dlinfo(program, RTLD_DI_SERINFO, info.get()) == 0) {
            for (unsigned int i = 0; i < info->dls_cnt; ++i) {
                folders.emplace_back(info->dls_serpath[i].dls_name);
            }
        }
    }
    dlclose(program);
    return folders;
}

// The module stays loaded for good: its sound thread may outlive any one
// player.
SoundBackendFactory Load(QByteArray& error) noexcept
{
    try {
        for (const QByteArray& folder : SearchFolders()) {
            const QByteArray path = folder + "/velbo-sound.so";
            struct stat status{};
            if (stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
                continue;
            }
            void* module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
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
        error = "velbo-sound.so is not on the program's library path";
    } catch (const std::bad_alloc&) {
        error = "no memory to look for velbo-sound.so";
    }
    return nullptr;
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
