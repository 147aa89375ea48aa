#include "MediaPlayer.h"

#include "SoundWorker.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QMetaObject>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <new>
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
    std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    *info = size;
    if (dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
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
        // processor before the carry is drawn; as a batch thread it waits for
        // a free one. Only after the load, which a carry may await.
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

MediaPlayer::MediaPlayer(QString fileName, QObject* parent)
    : QObject(parent), fileName_(std::move(fileName))
{
}

MediaPlayer::~MediaPlayer()
{
    if (!channel_)
        return;
    SoundChannel& channel = *channel_;
    std::unique_lock lock(channel.mutex);
    // Nothing more is handed to this object, which is going.
    channel.answer = nullptr;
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
        // Its main loop failed, or it never had one: a new one takes over,
        // and what the old one was asked stays unanswered.
        worker_.join();
        channel_.reset();
        asked_.clear();
    }
    if (moduleFailed)
        return false;
    try {
        auto channel = std::make_shared<SoundChannel>(fileName_);
        if (channel->wakeFd < 0)
            return false;
        channel->answer = [this](SoundAnswer answer) {
            QMetaObject::invokeMethod(
                this, [this, answer = std::move(answer)] { Take(answer); }, Qt::QueuedConnection);
        };
        worker_ = std::thread([channel] { RunWorker(channel); });
        channel_ = std::move(channel);
        return true;
    } catch (...) {
        // No memory or no thread for it now (address space or process
        // limits); the next carry tries again.
        return false;
    }
}

void MediaPlayer::Open(std::uint64_t request) noexcept
{
    duration_ = 0;
    if (!Started())
        return;
    const std::uint64_t look = ++looks_;
    try {
        if (request != 0 && !asked_.empty() && asked_.back().first == request)
            asked_.back().second = look;
        else
            asked_.emplace_back(request, look);
    } catch (const std::bad_alloc&) {
        return;
    }
    Ask(false, look);
}

void MediaPlayer::Play() noexcept
{
    if (Started())
        Ask(true);
}

void MediaPlayer::Close() noexcept
{
    duration_ = 0;
    closedAt_ = looks_;
    if (channel_)
        Ask(false);
}

// Every request ends the sound playing, and a Play() starts it again. The
// worker is woken once the caller's handler is done, with every request the
// handler made: waking a thread on another processor costs this one several
// microseconds, which the carry's click need not wait for.
void MediaPlayer::Ask(bool play, std::uint64_t look) noexcept
{
    {
        const std::lock_guard lock(channel_->mutex);
        if (look != 0) {
            channel_->look = look;
            channel_->lookAsked = SoundClock::now();
        }
        channel_->end = true;
        channel_->play = play;
    }
    if (std::exchange(wakeQueued_, true))
        return;
    try {
        QMetaObject::invokeMethod(
            this,
            [this] {
                wakeQueued_ = false;
                Wake();
            },
            Qt::QueuedConnection);
    } catch (const std::bad_alloc&) {
        wakeQueued_ = false;
        Wake();
    }
}

void MediaPlayer::Wake() noexcept
{
    if (!channel_)
        return;
    const std::uint64_t one = 1;
    // Non-blocking; a counter that is already high wakes it all the same.
    [[maybe_unused]] const ssize_t written = write(channel_->wakeFd, &one, sizeof one);
}

// Every request up to the one answered is answered by it: the worker took
// them together, or the later ones overtook the earlier ones.
void MediaPlayer::Take(const SoundAnswer& answer)
{
    if (answer.look > closedAt_)
        duration_ = answer.duration;
    while (!asked_.empty() && asked_.front().second <= answer.look) {
        const std::uint64_t request = asked_.front().first;
        asked_.pop_front();
        Q_EMIT answered(request, answer.error);
    }
}
