#include "MediaPlayer.h"

#include "SoundWorker.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

namespace {

// The folders the module is looked for in: the program's RUNPATH ($ORIGIN
// resolved) and the system's, as the loader reports them for the program
// (dlopen() would take the RUNPATH of its caller, which may be a sanitizer's
// runtime). Neither a relative entry, which is the working folder, nor one of
// LD_LIBRARY_PATH, which may be on any share: the program's own folders are
// taken to answer, as its own pages are read from them.
std::vector<QByteArray> ModuleFolders()
{
    std::vector<QByteArray> folders;
    void* program = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size{};
    if (program == nullptr || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
        return folders;
    QByteArrayList chosen = qgetenv("LD_LIBRARY_PATH").replace(';', ':').split(':');
    for (QByteArray& folder : chosen) {
        while (folder.size() > 1 && folder.endsWith('/'))
            folder.chop(1);
    }
    const std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(
        static_cast<Dl_serinfo*>(std::malloc(size.dls_size)), &std::free);
    if (info && dlinfo(program, RTLD_DI_SERINFOSIZE, info.get()) == 0 &&
        dlinfo(program, RTLD_DI_SERINFO, info.get()) == 0) {
        for (unsigned int i = 0; i < info->dls_cnt; ++i) {
            const QByteArray name(info->dls_serpath[i].dls_name);
            if (name.startsWith('/') && !chosen.contains(name))
                folders.push_back(name);
        }
    }
    return folders;
}

std::atomic<bool> moduleFailed{false};

// On a worker thread, once: the module stays loaded for good, since a worker
// left behind may still run its code, and one that cannot be loaded is said
// once, as the program's own folders do not change under it.
SoundWorkerEntry LoadModule() noexcept
{
    static const SoundWorkerEntry entry = []() noexcept {
        SoundWorkerEntry found = nullptr;
        QByteArray error = "velbo-sound.so is not in the program's library folders";
        try {
            for (const QByteArray& folder : ModuleFolders()) {
                const QByteArray path = folder + "/velbo-sound.so";
                struct stat status = {};
                if (stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
                    continue;
                if (void* module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL))
                    found = reinterpret_cast<SoundWorkerEntry>(dlsym(module, SoundWorkerEntryName));
                if (found == nullptr)
                    error = dlerror();
                break;
            }
        } catch (const std::bad_alloc&) {
            error = "no memory to look for velbo-sound.so";
        }
        if (found == nullptr) {
            moduleFailed = true;
            qWarning("No carry sound: %s", error.constData());
        }
        return found;
    }();
    return entry;
}

void RunWorker(const std::shared_ptr<SoundChannel>& channel) noexcept
{
    pthread_setname_np(pthread_self(), "velbo-sound");
    if (const SoundWorkerEntry entry = LoadModule()) {
        // Woken at a carry, the worker would often take over the window's
        // processor in the middle of the carry's handler; as a batch thread it
        // waits for a free one. Only after the load, which a carry may await.
        sched_param none{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
        entry(*channel);
    }
    {
        const std::lock_guard lock(channel->mutex);
        channel->finished = true;
    }
    channel->changed.notify_all();
}

} // namespace

MediaPlayer::MediaPlayer(QString fileName) : fileName_(std::move(fileName)) {}

MediaPlayer::~MediaPlayer()
{
    if (!channel_)
        return;
    SoundChannel& channel = *channel_;
    std::unique_lock lock(channel.mutex);
    channel.quit = true;
    Wake();
    // A little longer than the worker's own goodbye.
    const bool finished = channel.changed.wait_for(
        lock, GoodbyeWait + std::chrono::milliseconds(100), [&] { return channel.finished; });
    lock.unlock();
    // One held by the file system, or by a load, ends with the process.
    if (finished)
        worker_.join();
    else
        worker_.detach();
}

bool MediaPlayer::Started() noexcept
{
    if (channel_) {
        std::unique_lock lock(channel_->mutex);
        if (!channel_->finished)
            return true;
        lock.unlock();
        // Its main loop failed, or it never had one: a new one takes over.
        worker_.join();
        channel_.reset();
    }
    if (moduleFailed)
        return false;
    try {
        auto channel = std::make_shared<SoundChannel>(fileName_);
        if (channel->wakeFd < 0)
            return false;
        worker_ = std::thread([channel] { RunWorker(channel); });
        channel_ = std::move(channel);
        return true;
    } catch (...) {
        // No memory or no thread for it now (address space or process
        // limits); the next carry tries again.
        return false;
    }
}

void MediaPlayer::Wake() noexcept
{
    const std::uint64_t one = 1;
    // Non-blocking; a counter that is already high wakes it all the same.
    [[maybe_unused]] const ssize_t written = write(channel_->wakeFd, &one, sizeof one);
}

void MediaPlayer::Prepare() noexcept
{
    Started();
}

void MediaPlayer::LookAhead() noexcept
{
    if (!Started())
        return;
    const std::lock_guard lock(channel_->mutex);
    if (!channel_->lookupPending) {
        channel_->lookupPending = true;
        channel_->outcome.reset();
        Wake();
    }
}

// Only one lookup runs at a time. One that a carry gave up waiting for goes
// on, and later carries neither ask for another nor wait for it.
std::optional<SoundOpening> MediaPlayer::Look() noexcept
{
    const auto deadline = SoundClock::now() + MaxWait;
    if (!Started())
        return {};
    SoundChannel& channel = *channel_;
    std::unique_lock lock(channel.mutex);
    if (channel.lookupPending && channel.abandoned)
        return {};
    // Left by a press that did not carry.
    if (channel.outcome && SoundClock::now() - channel.outcomeAt > StaleAfter)
        channel.outcome.reset();
    if (!channel.outcome && !channel.lookupPending) {
        channel.lookupPending = true;
        Wake();
    }
    channel.changed.wait_until(lock, deadline, [&] { return channel.outcome || channel.finished; });
    if (!channel.outcome)
        channel.abandoned = true;
    return std::exchange(channel.outcome, std::nullopt);
}

void MediaPlayer::Open()
{
    Close();
    const std::optional<SoundOpening> opening = Look();
    if (opening && !opening->error.isEmpty())
        throw MediaError(opening->error.toStdString());
    silent_ = !opening;
    duration_ = opening ? opening->duration : 0;
    open_ = true;
}

void MediaPlayer::Play() noexcept
{
    if (!open_ || silent_ || !Started())
        return;
    const std::lock_guard lock(channel_->mutex);
    channel_->playAsked = SoundClock::now();
    channel_->stopAsked = false;
    Wake();
}

void MediaPlayer::Close() noexcept
{
    if (open_ && channel_) {
        const std::lock_guard lock(channel_->mutex);
        channel_->playAsked.reset();
        channel_->stopAsked = true;
        Wake();
    }
    open_ = false;
}
