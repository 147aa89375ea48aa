#include "SoundServer.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <atomic>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A carry whose sound could not start within this time (the server was still
// being reached, or did not answer) stays silent: by then the child has moved
// on, and a late sound would belong to no bead.
constexpr auto MaxStartDelay = std::chrono::seconds(1);
// How long the exit waits for the server to drop our samples.
constexpr pa_usec_t RemovalWait = 300 * PA_USEC_PER_MSEC;

} // namespace

void KeepOffTheWindowsThread() noexcept
{
    // A thread the window's thread wakes at a carry would otherwise often
    // take over that thread's processor at once, in the middle of the
    // carry's handler; as a batch thread it waits for a free one instead,
    // which a desktop has (a few microseconds later, for a sound).
    sched_param none{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
}

namespace {

struct Proplist
{
    pa_proplist* list = pa_proplist_new();
    Proplist() = default;
    Proplist(const Proplist&) = delete;
    Proplist& operator=(const Proplist&) = delete;
    ~Proplist() { pa_proplist_free(list); }
    void Set(const char* key, const char* value) { pa_proplist_sets(list, key, value); }
};

void UnrefOperation(pa_operation* operation)
{
    if (operation != nullptr)
        pa_operation_unref(operation);
}

} // namespace

// Everything here but the constructor's and destructor's work runs on the
// sound thread.
struct SoundServer::Loop
{
    explicit Loop(std::shared_ptr<Shared> shared) : owner(std::move(shared)) {}
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;
    ~Loop()
    {
        // Only once the thread has stopped, or never ran.
        DropContext();
        if (mainloop != nullptr)
            pa_mainloop_free(mainloop);
        if (wakeFd >= 0)
            close(wakeFd);
    }

    // Held, not borrowed: the thread may outlive the SoundServer.
    std::shared_ptr<Shared> owner;
    pa_mainloop* mainloop = nullptr;
    std::thread thread;
    pa_mainloop_api* api = nullptr;
    int wakeFd = -1;
    std::atomic<bool> cancel{false};
    // False once the main loop has returned, asked to or not.
    std::atomic<bool> running{true};
    // Inside Decode(), which a slow share can hold for long: no goodbye to
    // the server can be said meanwhile.
    std::atomic<bool> decoding{false};

    pa_context* context = nullptr;
    // A sound that could not be decoded yet for want of memory.
    std::unique_ptr<SoundFile> undecoded;
    // The decoded sound and its generation: each SetSound() makes a new one.
    std::shared_ptr<const SoundData> sound;
    std::uint64_t soundGeneration = 0;
    // The sample cached in the server under our name, on this connection.
    std::string cachedName;
    std::uint64_t cachedGeneration = 0;
    // The upload in progress, if any.
    pa_stream* upload = nullptr;
    std::shared_ptr<const SoundData> uploadData;
    std::string uploadName;
    std::uint64_t uploadGeneration = 0;
    bool uploadFailed = false; // for soundGeneration, on this connection
    std::uint64_t namesMade = 0;
    // The sound playing (a sink input of the server), and the one play
    // request that may be on its way: a Play() that comes meanwhile waits
    // in pendingPlay, so that a server that has stopped answering is not
    // sent a request for every carry, to be played all at once later.
    std::uint32_t playing = PA_INVALID_INDEX;
    bool playInFlight = false;
    std::uint64_t playSerial = 0; // grows at every Play() and Stop()
    std::uint64_t inFlightSerial = 0;
    std::optional<Clock::time_point> pendingPlay;
    // Leaving.
    bool shuttingDown = false;
    bool finished = false;
    int removals = 0;
    pa_time_event* removalTimer = nullptr;
    // Whether a sound that still plays may be ended. PipeWire's PulseAudio
    // server (0.3.65 is Debian 12's) answers a sound ended by
    // kill-sink-input a second time a moment later, and crashes, taking
    // every program's sound with it, if the client has gone in between; a
    // client cannot know when "in between" is over on a server that is slow
    // or stopped, and muting instead is no way out, since the session
    // manager then mutes every later carry sound too. So on PipeWire 0.x a
    // sound plays out, and one that starts meanwhile plays over it. Until
    // the server has said what it is, nothing is ended.
    bool mayEnd = false;

    bool Ready() const
    {
        return context != nullptr && pa_context_get_state(context) == PA_CONTEXT_READY;
    }

    static void OnWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self)
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);
        static_cast<Loop*>(self)->TakeRequests();
    }

    void TakeRequests()
    {
        Requests taken;
        {
            const std::lock_guard lock(owner->mutex);
            taken = std::move(owner->requests);
            owner->requests = {};
        }
        if (taken.quit) {
            api->quit(api, 0);
            return;
        }
        if (shuttingDown)
            return;
        if (taken.shutdown) {
            BeginShutdown();
            return;
        }
        if (taken.file) {
            ++soundGeneration;
            uploadFailed = false;
            sound.reset();
            undecoded = std::move(taken.file);
        }
        // Also again at a later carry when there was no memory for it.
        if (undecoded && (taken.file || taken.sound == Requests::Sound::Play)) {
            try {
                decoding = true;
                struct Done
                {
                    std::atomic<bool>& flag;
                    ~Done() { flag = false; }
                } done{decoding};
                auto decoded = std::make_shared<SoundData>(undecoded->Decode(cancel));
                if (!decoded->pcm.empty())
                    sound = std::move(decoded);
                undecoded.reset();
            } catch (const std::bad_alloc&) {
                // Silent for now; the file is kept for the next try.
            }
        }
        switch (taken.sound) {
        case Requests::Sound::None:
            break;
        case Requests::Sound::Stop:
            ++playSerial;
            EndPlaying();
            pendingPlay.reset();
            break;
        case Requests::Sound::Play:
            ++playSerial;
            EndPlaying();
            pendingPlay = taken.playAsked;
            break;
        }
        Advance();
    }

    // Takes the next step towards what was asked, if one can be taken now;
    // every callback ends here.
    void Advance()
    {
        if (shuttingDown)
            return;
        if (pendingPlay && Clock::now() - *pendingPlay > MaxStartDelay)
            pendingPlay.reset();
        if (context == nullptr) {
            // Only a carry that wants its sound connects, so that a missing
            // server is tried once per carry, not in a loop.
            if (pendingPlay && sound)
                Connect();
            return;
        }
        if (!Ready())
            return;
        if (sound && cachedGeneration != soundGeneration && upload == nullptr && !uploadFailed)
            StartUpload();
        if (!pendingPlay || playInFlight)
            return;
        if (!sound || uploadFailed) {
            pendingPlay.reset();
            return;
        }
        if (cachedGeneration == soundGeneration)
            StartPlay();
    }

    void Connect()
    {
        Proplist props;
        props.Set(PA_PROP_APPLICATION_NAME, "Velbo");
        props.Set(PA_PROP_APPLICATION_ID, "org.velbo.Velbo");
        props.Set(PA_PROP_APPLICATION_ICON_NAME, "org.velbo.Velbo");
        context = pa_context_new_with_proplist(api, "Velbo", props.list);
        if (context == nullptr)
            return;
        pa_context_set_state_callback(context, &Loop::OnContextState, this);
        pa_context_set_subscribe_callback(context, &Loop::OnServerEvent, this);
        // No autospawn: starting a sound server is the desktop's business.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            DropContext();
            pendingPlay.reset();
        }
    }

    static void OnContextState(pa_context* context, void* self)
    {
        auto* loop = static_cast<Loop*>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            // To learn when the sound playing ends: the server may give its
            // number to another stream afterwards.
            UnrefOperation(
                pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
            UnrefOperation(pa_context_get_server_info(context, &Loop::OnServerInfo, loop));
            loop->mayEnd = false;
            loop->Advance();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // The server is gone, and with it its cache; the next carry
            // connects again.
            loop->DropContext();
            loop->pendingPlay.reset();
            if (loop->shuttingDown)
                loop->FinishShutdown();
            break;
        default:
            break;
        }
    }

    static void OnServerInfo(pa_context*, const pa_server_info* info, void* self)
    {
        const bool oldPipeWire = info == nullptr || info->server_name == nullptr ||
                                 std::strstr(info->server_name, "PipeWire 0.") != nullptr;
        static_cast<Loop*>(self)->mayEnd = !oldPipeWire;
    }

    static void OnServerEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                              void* self)
    {
        auto* loop = static_cast<Loop*>(self);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && kind == PA_SUBSCRIPTION_EVENT_REMOVE &&
            index == loop->playing) {
            loop->playing = PA_INVALID_INDEX;
        }
    }

    void DropContext()
    {
        if (upload != nullptr) {
            pa_stream_set_state_callback(upload, nullptr, nullptr);
            pa_stream_unref(std::exchange(upload, nullptr));
            uploadData.reset();
        }
        if (context != nullptr) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(std::exchange(context, nullptr));
        }
        cachedName.clear();
        cachedGeneration = 0;
        uploadFailed = false;
        playing = PA_INVALID_INDEX;
        playInFlight = false;
    }

    void StartUpload()
    {
        uploadData = sound;
        uploadGeneration = soundGeneration;
        uploadName = "velbo-carry-" + std::to_string(getpid()) + '-' + std::to_string(++namesMade);

        pa_sample_spec sampleFormat{};
        sampleFormat.format =
            uploadData->sample == SoundData::Sample::Int16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
        sampleFormat.rate = std::uint32_t(uploadData->rate);
        sampleFormat.channels = std::uint8_t(uploadData->channels);
        // Every channel count has a map: the usual one where there is one,
        // else numbered auxiliary channels.
        pa_channel_map map{};
        pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
        upload = pa_stream_new(context, uploadName.c_str(), &sampleFormat, &map);
        if (upload == nullptr) {
            uploadData.reset();
            uploadFailed = true;
            return;
        }
        pa_stream_set_state_callback(upload, &Loop::OnUploadState, this);
        if (pa_stream_connect_upload(upload, uploadData->pcm.size()) < 0) {
            pa_stream_set_state_callback(upload, nullptr, nullptr);
            pa_stream_unref(std::exchange(upload, nullptr));
            uploadData.reset();
            uploadFailed = true;
        }
    }

    static void OnUploadState(pa_stream* stream, void* self)
    {
        auto* loop = static_cast<Loop*>(self);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            // Copied by libpulse, so the buffer may go at once.
            if (pa_stream_write(stream, loop->uploadData->pcm.data(), loop->uploadData->pcm.size(),
                                nullptr, 0, PA_SEEK_RELATIVE) < 0 ||
                pa_stream_finish_upload(stream) < 0) {
                pa_stream_disconnect(stream);
            }
            break;
        case PA_STREAM_TERMINATED:
            loop->UploadEnded(true);
            break;
        case PA_STREAM_FAILED:
            loop->UploadEnded(false);
            break;
        default:
            break;
        }
    }

    void UploadEnded(bool stored)
    {
        pa_stream_set_state_callback(upload, nullptr, nullptr);
        pa_stream_unref(std::exchange(upload, nullptr));
        uploadData.reset();
        if (stored && uploadGeneration == soundGeneration) {
            if (!cachedName.empty())
                RemoveSample(cachedName, false);
            cachedName = uploadName;
            cachedGeneration = uploadGeneration;
        } else if (stored) {
            // A newer sound came while this one went up.
            RemoveSample(uploadName, false);
        } else if (uploadGeneration == soundGeneration) {
            uploadFailed = true;
        }
        uploadName.clear();
        Advance();
    }

    void RemoveSample(const std::string& name, bool counted)
    {
        pa_operation* operation = pa_context_remove_sample(
            context, name.c_str(), counted ? &Loop::OnRemoved : nullptr, counted ? this : nullptr);
        if (operation != nullptr && counted)
            ++removals;
        UnrefOperation(operation);
    }

    void StartPlay()
    {
        Proplist props;
        props.Set(PA_PROP_MEDIA_ROLE, "event");
        props.Set(PA_PROP_MEDIA_NAME, "Carry");
        pendingPlay.reset();
        pa_operation* operation = pa_context_play_sample_with_proplist(
            context, cachedName.c_str(), nullptr, PA_VOLUME_INVALID, props.list, &Loop::OnPlayed,
            this);
        if (operation != nullptr) {
            playInFlight = true;
            inFlightSerial = playSerial;
            pa_operation_unref(operation);
        }
    }

    static void OnPlayed(pa_context*, std::uint32_t index, void* self)
    {
        auto* loop = static_cast<Loop*>(self);
        loop->playInFlight = false;
        if (index != PA_INVALID_INDEX) {
            // A Play() or Stop() came while this one was on its way: it has
            // already been ended, or replaced by the next one.
            if (loop->inFlightSerial == loop->playSerial && !loop->shuttingDown)
                loop->playing = index;
            else
                loop->Kill(index);
        }
        if (loop->shuttingDown && loop->AnswersAwaited() == 0)
            loop->FinishShutdown();
        loop->Advance();
    }

    void EndPlaying() { Kill(std::exchange(playing, PA_INVALID_INDEX)); }

    void Kill(std::uint32_t index)
    {
        if (index != PA_INVALID_INDEX && mayEnd && Ready())
            UnrefOperation(pa_context_kill_sink_input(context, index, nullptr, nullptr));
    }

    void BeginShutdown()
    {
        shuttingDown = true;
        pendingPlay.reset();
        if (!Ready()) {
            FinishShutdown();
            return;
        }
        // The last carry's sound is left to end by itself.
        // A sample lives on in the server after its client has gone. The one
        // being uploaded is asked for too: its upload may have finished.
        if (!cachedName.empty())
            RemoveSample(cachedName, true);
        if (upload != nullptr)
            RemoveSample(uploadName, true);
        if (AnswersAwaited() == 0) {
            FinishShutdown();
            return;
        }
        removalTimer = pa_context_rttime_new(context, pa_rtclock_now() + RemovalWait,
                                             &Loop::OnRemovalTimeout, this);
    }

    // What the exit waits for: the removals, and a play request on its way,
    // since PipeWire's server (0.3.65) also crashes now and then when a client
    // leaves while a sound it asked for is being set up.
    int AnswersAwaited() const { return removals + (playInFlight ? 1 : 0); }

    static void OnRemoved(pa_context*, int, void* self)
    {
        auto* loop = static_cast<Loop*>(self);
        --loop->removals;
        if (loop->AnswersAwaited() == 0)
            loop->FinishShutdown();
    }

    static void OnRemovalTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                 void* self)
    {
        static_cast<Loop*>(self)->FinishShutdown();
    }

    void FinishShutdown()
    {
        if (finished)
            return;
        finished = true;
        if (removalTimer != nullptr)
            api->time_free(std::exchange(removalTimer, nullptr));
        DropContext();
        {
            const std::lock_guard lock(owner->mutex);
            owner->loopFinished = true;
        }
        owner->finished.notify_all();
    }
};

SoundServer::SoundServer() = default;

namespace {
// How long the exit waits for the goodbye to the server (its own wait, plus
// a margin), and then for the thread to end: a thread held by the file
// system (a decode on a share that stalls) is left behind instead, so that
// closing the window never waits long.
constexpr auto GoodbyeWait = std::chrono::milliseconds(450);
constexpr auto DecodeWait = std::chrono::milliseconds(100);
constexpr auto EndWait = std::chrono::milliseconds(100);
} // namespace

SoundServer::~SoundServer()
{
    const std::lock_guard loopLock(loopMutex_);
    if (!loop_)
        return;
    loop_->cancel = true;
    std::unique_lock lock(shared_->mutex);
    shared_->requests.shutdown = true;
    Wake();
    // A decode stops at its next read, which on a local disk comes at once:
    // one still under way after DecodeWait is held by its file system, and
    // the goodbye it keeps from being said is given up.
    const auto finished = [this] { return shared_->loopFinished || !loop_->running; };
    if (!shared_->finished.wait_for(lock, DecodeWait, finished) && !loop_->decoding)
        shared_->finished.wait_for(lock, GoodbyeWait - DecodeWait, finished);
    // Whether or not the goodbye to the server is done.
    shared_->requests.quit = true;
    Wake();
    if (shared_->finished.wait_for(lock, EndWait, [this] { return !loop_->running; })) {
        lock.unlock();
        loop_->thread.join();
        loop_.reset();
        return;
    }
    // Still held: the thread frees its own Loop when it gets free, and the
    // process may end before that without waiting for it.
    shared_->orphaned = true;
    loop_->thread.detach();
    static_cast<void>(loop_.release());
}

bool SoundServer::EnsureLoop() noexcept
{
    // The caller holds loopMutex_.
    if (loop_ && loop_->running)
        return true;
    if (loop_) {
        // Its main loop failed: a new one takes over at this carry.
        loop_->thread.join();
        loop_.reset();
        const std::lock_guard lock(shared_->mutex);
        shared_->loopFinished = false;
    }
    std::unique_ptr<Loop> loop;
    try {
        loop = std::make_unique<Loop>(shared_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    loop->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (loop->wakeFd < 0)
        return false;
    loop->mainloop = pa_mainloop_new();
    if (loop->mainloop == nullptr)
        return false;
    loop->api = pa_mainloop_get_api(loop->mainloop);
    if (loop->api->io_new(loop->api, loop->wakeFd, PA_IO_EVENT_INPUT, &Loop::OnWake, loop.get()) ==
        nullptr) {
        return false;
    }
    // A thread of our own rather than libpulse's threaded main loop: that
    // one takes a failed pthread_create() for a running thread. This one
    // fails where no thread can be made (address space or process limits),
    // and then there is no sound and the next carry tries again.
    try {
        loop->thread = std::thread([loop = loop.get()] {
            pthread_setname_np(pthread_self(), "velbo-sound");
            KeepOffTheWindowsThread();
            pa_mainloop_run(loop->mainloop, nullptr);
            // Files are closed here, never on the window's thread.
            loop->undecoded.reset();
            const std::shared_ptr<Shared> shared = loop->owner;
            bool orphaned = false;
            {
                const std::lock_guard lock(shared->mutex);
                loop->running = false;
                orphaned = shared->orphaned;
            }
            shared->finished.notify_all();
            if (orphaned)
                delete loop;
        });
    } catch (const std::system_error&) {
        return false;
    }
    loop_ = std::move(loop);
    return true;
}

void SoundServer::Wake() noexcept
{
    // The caller holds loopMutex_.
    if (!loop_)
        return;
    const std::uint64_t one = 1;
    // Non-blocking; a counter that is already high enough wakes it all the same.
    [[maybe_unused]] const ssize_t written = write(loop_->wakeFd, &one, sizeof one);
}

std::unique_ptr<SoundFile> SoundServer::SetSound(std::unique_ptr<SoundFile> file) noexcept
{
    std::unique_ptr<SoundFile> replaced;
    {
        const std::lock_guard lock(shared_->mutex);
        replaced = std::exchange(shared_->requests.file, std::move(file));
    }
    // A thread that runs is woken to decode it now; otherwise the next
    // Play() starts one, which takes it with the request.
    const std::lock_guard loopLock(loopMutex_);
    if (loop_ && loop_->running)
        Wake();
    return replaced;
}

void SoundServer::Play() noexcept
{
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->requests.sound = Requests::Sound::Play;
        shared_->requests.playAsked = Clock::now();
    }
    const std::lock_guard loopLock(loopMutex_);
    if (EnsureLoop())
        Wake();
}

void SoundServer::Stop() noexcept
{
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->requests.sound = Requests::Sound::Stop;
    }
    const std::lock_guard loopLock(loopMutex_);
    if (loop_)
        Wake();
}
