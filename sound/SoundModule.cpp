#include "SoundModule.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Loader
{
    std::mutex mutex;
    std::condition_variable finished;
    // Also read, without the lock, at the exit.
    std::atomic<bool> loading{false};
    SoundBackendFactory factory = nullptr;
    std::optional<Clock::time_point> failedAt;
    QByteArray error;
    bool told = false;
    bool exitWatched = false;
};

// Never destroyed: a loading thread may still run while the program ends.
Loader& State()
{
    static Loader* const state = new Loader;
    return *state;
}

// The absolute folders the dynamic loader searches for a library that the
// program itself needs, in its order (LD_LIBRARY_PATH, the program's RUNPATH,
// the system's), $ORIGIN resolved. Asked of the loader rather than left to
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
                // A relative entry (an empty one is "./") is the working
                // folder, wherever the user happens to stand.
                const char* name = info->dls_serpath[i].dls_name;
                if (name[0] == '/')
                    folders.emplace_back(name);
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
            struct stat status = {};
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

// At the exit, while a load is under way: the C library's exit takes the
// loader's lock to run the libraries' finalizers, and the load holds it for
// as long as the file system makes it wait. Everything of the program's own
// has been taken down by then (the window and its player went before main
// returned), so the process ends without those finalizers, after a short
// wait for a load that is about to finish.
void EndWithoutWaitingForTheLoad(int status, void*)
{
    Loader& state = State();
    if (!state.loading)
        return;
    {
        std::unique_lock lock(state.mutex);
        state.finished.wait_for(lock, std::chrono::milliseconds(200),
                                [&state] { return !state.loading; });
    }
    if (!state.loading)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

// Under the lock.
void StartLoading(Loader& state) noexcept
{
    if (state.factory != nullptr || state.loading)
        return;
    if (state.failedAt && Clock::now() - *state.failedAt < SoundModule::RetryInterval)
        return;
    if (!state.exitWatched)
        state.exitWatched = on_exit(&EndWithoutWaitingForTheLoad, nullptr) == 0;
    state.loading = true;
    try {
        std::thread([&state] {
            pthread_setname_np(pthread_self(), "velbo-load");
            QByteArray error;
            const SoundBackendFactory factory = Load(error);
            const std::lock_guard lock(state.mutex);
            state.factory = factory;
            if (factory == nullptr) {
                state.failedAt = Clock::now();
                state.error = error;
            }
            state.loading = false;
            state.finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread for it now; the next carry tries again.
        state.loading = false;
    }
}

} // namespace

void SoundModule::Prepare() noexcept
{
    Loader& state = State();
    const std::lock_guard lock(state.mutex);
    StartLoading(state);
}

std::unique_ptr<SoundBackend> SoundModule::Create(Clock::time_point deadline) noexcept
{
    Loader& state = State();
    std::unique_lock lock(state.mutex);
    const bool retry = state.failedAt.has_value();
    StartLoading(state);
    // A retry is not waited for: it is made at the first carry in a while,
    // and the next carry finds what came of it.
    if (!retry)
        state.finished.wait_until(lock, deadline, [&state] { return !state.loading; });
    if (state.factory == nullptr) {
        if (state.failedAt && !state.told) {
            qWarning("No carry sound: %s", state.error.constData());
            state.told = true;
        }
        return nullptr;
    }
    return std::unique_ptr<SoundBackend>(state.factory());
}
