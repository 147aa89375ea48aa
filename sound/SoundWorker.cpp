// The worker's code, the module velbo-sound.so. Around a libpulse main loop
// woken by the player's requests, it looks for the file, decodes it when it
// has changed, and plays it through the desktop's sound server (PulseAudio,
// or PipeWire through its PulseAudio server). The sound is uploaded once into
// the server's sample cache under a name of this process's own, and each
// carry is one play-sample request, which the server mixes and converts
// itself. Without a server nothing plays and nothing is reported; the next
// carry connects again, so a server that comes back is heard.
#include "SoundWorker.h"
#include "SoundFile.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {

// Every player's worker names its uploads from one count, so that two
// players of one process (the carry and the exercises' sounds) never
// upload under the same name and replace each other's sound.
std::atomic<std::uint64_t> NamesMade{0};

// The sound a sample holds, for its name in the server's cache: the stored
// file's name without folder and extension ("sounds\\Giusto.wav": "giusto"),
// so that `pactl list samples` tells the carry from the exercises' chimes.
// Only ASCII letters and digits, lower-case, and at most 32 of them: any
// file name makes a short name of the characters every server takes.
std::string SoundNameOf(const QString& stored)
{
    QStringView name(stored);
    name = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
        name.truncate(dot);
    std::string kept;
    for (const QChar c : name) {
        if (kept.size() == 32)
            break;
        if (c.unicode() < 0x80 && c.isLetterOrNumber())
            kept += char(c.toLower().unicode());
    }
    return kept.empty() ? std::string("sound") : kept;
}

using Proplist = std::unique_ptr<pa_proplist, decltype(&pa_proplist_free)>;

void Unref(pa_operation* operation)
{
    if (operation != nullptr)
        pa_operation_unref(operation);
}

struct Worker
{
    explicit Worker(SoundChannel& channel) noexcept : channel(channel) {}
    ~Worker()
    {
        DropContext();
        if (mainloop != nullptr)
            pa_mainloop_free(mainloop);
    }

    SoundChannel& channel;
    pa_mainloop* mainloop = pa_mainloop_new();
    pa_mainloop_api* api = mainloop != nullptr ? pa_mainloop_get_api(mainloop) : nullptr;
    pa_context* context = nullptr;

    // The file decoded, to tell whether it changed, and how long it plays;
    // whether the last lookup found it, so that a play may follow.
    std::optional<FileIdentity> given;
    double duration = 0;
    bool playable = false;
    std::unique_ptr<const SoundData> sound;
    // The sound in the server's cache on this connection, under sampleName.
    enum class Sample
    {
        None,
        Uploading,
        Cached,
        Failed
    } sample = Sample::None;
    std::string sampleName;
    pa_stream* upload = nullptr;
    // The sound playing (a sink input of the server), and the one play
    // request that may be on its way: a carry meanwhile waits in pendingPlay,
    // so that a server that has stopped answering is not sent a request for
    // every carry, to play them all at once later.
    std::uint32_t playing = PA_INVALID_INDEX;
    bool playInFlight = false;
    // Something was asked after the request on its way was sent.
    bool inFlightOvertaken = false;
    bool pendingPlay = false;
    // PipeWire's PulseAudio server 0.x answers an ended sound a second time a
    // moment later, and crashes, taking every program's sound with it, if the
    // client has gone in between, which a client cannot know on a slow server;
    // muting instead has the session manager mute every later carry too. So
    // there a sound plays out, and nothing is ended before the server has
    // said what it is.
    bool mayEnd = false;
    bool shuttingDown = false;

    void Run()
    {
        if (api != nullptr &&
            api->io_new(api, channel.wakeFd, PA_IO_EVENT_INPUT, &Worker::OnWake, this) != nullptr)
            pa_mainloop_run(mainloop, nullptr);
    }

    bool Ready() const
    {
        return context != nullptr && pa_context_get_state(context) == PA_CONTEXT_READY;
    }

    static void OnWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self)
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);
        static_cast<Worker*>(self)->TakeRequests();
    }

    // In the order they were asked: a lookup, then the play that waits for it.
    void TakeRequests()
    {
        std::unique_lock lock(channel.mutex);
        const std::uint64_t look = std::exchange(channel.look, 0);
        const SoundClock::time_point asked = channel.lookAsked;
        const bool end = std::exchange(channel.end, false);
        const bool play = std::exchange(channel.play, false);
        lock.unlock();
        if (channel.quit) {
            if (!shuttingDown)
                BeginShutdown();
            return;
        }
        if (end) {
            inFlightOvertaken = true;
            Kill(std::exchange(playing, PA_INVALID_INDEX));
            pendingPlay = false;
        }
        const bool inTime = look == 0 || Look(look, asked);
        if (play)
            pendingPlay = playable && inTime;
        Advance();
    }

    // Any call on a folder can wait for as long as its file system does not
    // answer; what it finds too late is not a carry's any more, but a Play()
    // that comes later without a lookup of its own may use it. Whether it
    // came in time.
    bool Look(std::uint64_t look, SoundClock::time_point asked)
    {
        SoundAnswer answer{look};
        std::unique_ptr<SoundFile> file;
        try {
            file = SoundFile::Open(channel.storedName, given);
            if (file)
                duration = file->Duration();
            answer.duration = duration;
        } catch (const std::exception& e) {
            // The sound held is no longer what is on disk.
            given.reset();
            answer.error = QString::fromUtf8(e.what());
        }
        const bool inTime = SoundClock::now() - asked <= AnswerWithin;
        {
            const std::lock_guard lock(channel.mutex);
            if (!inTime) {
                // So are the carries that came meanwhile, asked of folders
                // that were not answering: this answer is theirs too.
                answer.look = std::max(look, std::exchange(channel.look, 0));
                answer.error.clear();
                channel.play = false;
            }
            playable = answer.duration > 0;
            if (channel.answer)
                channel.answer(std::move(answer));
        }
        // Even when it came late, so that the next carry plays it.
        if (file)
            Decode(*file);
        return inTime;
    }

    void Decode(SoundFile& file)
    {
        RemoveSample();
        if (upload != nullptr) {
            pa_stream_disconnect(upload);
            DropUpload();
        }
        sample = Sample::None;
        sound.reset();
        given = file.Identity();
        try {
            auto decoded =
                std::make_unique<SoundData>(file.Decode([this] { return !channel.quit; }));
            if (!decoded->pcm.empty())
                sound = std::move(decoded);
        } catch (const std::bad_alloc&) {
            // Silent for now; the next carry reads the file again.
            given.reset();
        }
    }

    // Takes the next step towards what was asked, if one can be taken now;
    // every callback ends here.
    void Advance()
    {
        if (shuttingDown) {
            // Leaving once every answer is in: PipeWire's server 0.x now and
            // then crashes when a client leaves while a sound it asked for is
            // being set up.
            if (!Ready() || pa_context_is_pending(context) == 0)
                Quit();
            return;
        }
        if (context == nullptr) {
            // Only a carry that wants its sound connects, so that a missing
            // server is tried once per carry, not in a loop.
            if (pendingPlay && sound)
                Connect();
            return;
        }
        if (!Ready())
            return;
        if (sound && sample == Sample::None)
            StartUpload();
        if (!pendingPlay || playInFlight)
            return;
        if (!sound || sample == Sample::Failed)
            pendingPlay = false;
        else if (sample == Sample::Cached)
            StartPlay();
    }

    void Connect()
    {
        const Proplist props(pa_proplist_new(), &pa_proplist_free);
        pa_proplist_sets(props.get(), PA_PROP_APPLICATION_NAME, "Velbo");
        pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ID, "org.velbo.Velbo");
        pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ICON_NAME, "org.velbo.Velbo");
        context = pa_context_new_with_proplist(api, "Velbo", props.get());
        if (context == nullptr)
            return;
        pa_context_set_state_callback(context, &Worker::OnContextState, this);
        pa_context_set_subscribe_callback(context, &Worker::OnServerEvent, this);
        // No autospawn: starting a sound server is the desktop's business.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            DropContext();
            pendingPlay = false;
        }
    }

    static void OnContextState(pa_context* context, void* self)
    {
        auto* worker = static_cast<Worker*>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            // To learn when the sound playing ends: the server may give its
            // number to another stream afterwards.
            Unref(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
            Unref(pa_context_get_server_info(context, &Worker::OnServerInfo, worker));
            worker->mayEnd = false;
            worker->Advance();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // The server is gone, and with it its cache.
            worker->DropContext();
            worker->pendingPlay = false;
            worker->Advance();
            break;
        default:
            break;
        }
    }

    static void OnServerInfo(pa_context*, const pa_server_info* info, void* self)
    {
        auto* worker = static_cast<Worker*>(self);
        worker->mayEnd = info != nullptr && info->server_name != nullptr &&
                         std::strstr(info->server_name, "PipeWire 0.") == nullptr;
        worker->Advance();
    }

    static void OnServerEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                              void* self)
    {
        auto* worker = static_cast<Worker*>(self);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT &&
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE &&
            index == worker->playing)
            worker->playing = PA_INVALID_INDEX;
    }

    void DropUpload()
    {
        pa_stream_set_state_callback(upload, nullptr, nullptr);
        pa_stream_unref(std::exchange(upload, nullptr));
    }

    void DropContext()
    {
        if (upload != nullptr)
            DropUpload();
        if (context != nullptr) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(std::exchange(context, nullptr));
        }
        sample = Sample::None;
        playing = PA_INVALID_INDEX;
        playInFlight = false;
    }

    void StartUpload()
    {
        const std::string name = "velbo-" + SoundNameOf(channel.storedName) + '-' +
                                 std::to_string(getpid()) + '-' + std::to_string(++NamesMade);
        const pa_sample_spec format{sound->isFloat ? PA_SAMPLE_FLOAT32NE : PA_SAMPLE_S16NE,
                                    std::uint32_t(sound->rate), std::uint8_t(sound->channels)};
        // The usual map where there is one, else numbered auxiliary channels.
        pa_channel_map map{};
        pa_channel_map_init_extend(&map, format.channels, PA_CHANNEL_MAP_DEFAULT);
        upload = pa_stream_new(context, name.c_str(), &format, &map);
        if (upload != nullptr) {
            pa_stream_set_state_callback(upload, &Worker::OnUploadState, this);
            if (pa_stream_connect_upload(upload, sound->pcm.size()) < 0)
                DropUpload();
        }
        sample = upload != nullptr ? Sample::Uploading : Sample::Failed;
        sampleName = upload != nullptr ? name : std::string();
    }

    static void OnUploadState(pa_stream* stream, void* self)
    {
        auto* worker = static_cast<Worker*>(self);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            // Copied by libpulse, so the buffer may go at once.
            if (pa_stream_write(stream, worker->sound->pcm.data(), worker->sound->pcm.size(),
                                nullptr, 0, PA_SEEK_RELATIVE) < 0 ||
                pa_stream_finish_upload(stream) < 0)
                pa_stream_disconnect(stream);
            break;
        case PA_STREAM_TERMINATED:
            worker->sample = Sample::Cached;
            worker->DropUpload();
            worker->Advance();
            break;
        case PA_STREAM_FAILED:
            worker->sample = Sample::Failed;
            worker->DropUpload();
            worker->Advance();
            break;
        default:
            break;
        }
    }

    // A sample outlives its client in the server; one still going up may have
    // arrived.
    void RemoveSample()
    {
        if (Ready() && sample != Sample::None && sample != Sample::Failed)
            Unref(pa_context_remove_sample(context, sampleName.c_str(), &Worker::OnAnswer, this));
    }

    void StartPlay()
    {
        const Proplist props(pa_proplist_new(), &pa_proplist_free);
        pa_proplist_sets(props.get(), PA_PROP_MEDIA_ROLE, "event");
        pa_proplist_sets(props.get(), PA_PROP_MEDIA_NAME, "Carry");
        pendingPlay = false;
        if (pa_operation* operation = pa_context_play_sample_with_proplist(
                context, sampleName.c_str(), nullptr, PA_VOLUME_INVALID, props.get(),
                &Worker::OnPlayed, this)) {
            playInFlight = true;
            inFlightOvertaken = false;
            pa_operation_unref(operation);
        }
    }

    static void OnPlayed(pa_context*, std::uint32_t index, void* self)
    {
        auto* worker = static_cast<Worker*>(self);
        worker->playInFlight = false;
        // One overtaken by a later request has been ended or replaced.
        if (worker->inFlightOvertaken || worker->shuttingDown)
            worker->Kill(index);
        else
            worker->playing = index;
        worker->Advance();
    }

    void Kill(std::uint32_t index)
    {
        if (index != PA_INVALID_INDEX && mayEnd && Ready())
            Unref(pa_context_kill_sink_input(context, index, &Worker::OnAnswer, this));
    }

    static void OnAnswer(pa_context*, int, void* self) { static_cast<Worker*>(self)->Advance(); }

    void BeginShutdown()
    {
        shuttingDown = true;
        pendingPlay = false;
        if (Ready()) {
            RemoveSample();
            pa_context_rttime_new(context,
                                  pa_rtclock_now() + std::chrono::microseconds(GoodbyeWait).count(),
                                  &Worker::OnGoodbyeLate, this);
        }
        Advance();
    }

    static void OnGoodbyeLate(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        static_cast<Worker*>(self)->Quit();
    }

    // The connection is closed once the loop has returned.
    void Quit() { api->quit(api, 0); }
};

} // namespace

extern "C" __attribute__((visibility("default"))) void
VelboRunSoundWorker6(SoundChannel& channel) noexcept
{
    try {
        Worker(channel).Run();
    } catch (...) {
    }
}
