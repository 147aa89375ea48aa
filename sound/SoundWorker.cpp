// The worker's code, the module velbo-sound.so: around a libpulse main loop
// that wakes at the player's requests, it looks for the file, reads it again
// only when it has changed, decodes it, and plays it through the desktop's
// sound server (PulseAudio, or PipeWire through its PulseAudio server).
//
// A sound is uploaded once into the server's sample cache under a name of
// this process's own; each Play() is then one play-sample request, which the
// server mixes and converts itself. A Play() while the sound still plays
// ends the playing one first, so two never overlap (but on PipeWire 0.x,
// which crashes on that: see mayEnd). Without a server, or when the
// connection cannot be made, nothing plays and nothing is reported; the next
// Play() tries again, so a server that comes back is heard at the next carry.
#include "SoundWorker.h"
#include "SoundFile.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// A carry whose sound could not start within this time (the server was still
// being reached, or did not answer) stays silent: by then the child has moved
// on, and a late sound would belong to no bead.
constexpr auto MaxStartDelay = std::chrono::seconds(1);
// How long the goodbye waits for the server to drop our samples.
constexpr pa_usec_t RemovalWait = 300 * PA_USEC_PER_MSEC;

struct Proplist
{
    pa_proplist* list = pa_proplist_new();
    Proplist() = default;
    Proplist(const Proplist&) = delete;
    Proplist& operator=(const Proplist&) = delete;
    ~Proplist() { pa_proplist_free(list); }
    void Set(const char* key, const char* value) { pa_proplist_sets(list, key, value); }
};

void Unref(pa_operation* operation)
{
    if (operation != nullptr)
        pa_operation_unref(operation);
}

struct Worker
{
    explicit Worker(SoundChannel& channel) noexcept : channel(channel) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker()
    {
        DropContext();
        if (mainloop != nullptr)
            pa_mainloop_free(mainloop);
    }

    SoundChannel& channel;
    pa_mainloop* mainloop = pa_mainloop_new();
    pa_mainloop_api* api = nullptr;
    pa_context* context = nullptr;

    // The file last found, to tell whether it changed, and how long it plays.
    std::optional<FileIdentity> given;
    double duration = 0;
    // The file being decoded, and how many decodes have begun: a lookup
    // answered between a decode's chunks may find a newer file, whose
    // decode then takes over.
    std::optional<FileIdentity> decoding;
    std::uint64_t decodes = 0;
    std::unique_ptr<const SoundData> sound;
    // The sound cached in the server under a name of ours, on this
    // connection, and its upload while it goes up.
    std::string cachedName;
    pa_stream* upload = nullptr;
    std::string uploadName;
    bool uploadFailed = false;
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
    // Whether a sound that still plays may be ended. PipeWire's PulseAudio
    // server 0.x answers a sound ended by kill-sink-input a second time a
    // moment later, and crashes, taking every program's sound with it, if
    // the client has gone in between; a client cannot know when "in
    // between" is over on a server that is slow or stopped, and muting
    // instead is no way out, since the session manager then mutes every
    // later carry sound too. So on PipeWire 0.x a sound plays out, and one
    // that starts meanwhile plays over it. Until the server has said what it
    // is, nothing is ended.
    bool mayEnd = false;
    // Leaving.
    bool shuttingDown = false;
    int removals = 0;
    pa_time_event* removalTimer = nullptr;

    void Run()
    {
        if (mainloop == nullptr)
            return;
        api = pa_mainloop_get_api(mainloop);
        if (api->io_new(api, channel.wakeFd, PA_IO_EVENT_INPUT, &Worker::OnWake, this) != nullptr)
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

    void TakeRequests()
    {
        bool quit = false;
        bool look = false;
        QString storedName;
        SoundChannel::Sound asked = SoundChannel::Sound::None;
        Clock::time_point playAsked;
        {
            const std::lock_guard lock(channel.mutex);
            quit = channel.quit;
            look = std::exchange(channel.lookupAsked, false);
            channel.lookupBusy = look;
            storedName = channel.storedName;
            asked = std::exchange(channel.sound, SoundChannel::Sound::None);
            playAsked = channel.playAsked;
        }
        if (quit) {
            if (!shuttingDown)
                BeginShutdown();
            return;
        }
        if (look)
            Look(storedName);
        switch (asked) {
        case SoundChannel::Sound::None:
            break;
        case SoundChannel::Sound::Stop:
            ++playSerial;
            EndPlaying();
            pendingPlay.reset();
            break;
        case SoundChannel::Sound::Play:
            ++playSerial;
            EndPlaying();
            pendingPlay = playAsked;
            break;
        }
        Advance();
    }

    // Every call on a folder (stat, open, the header's read, close) can wait
    // for as long as its file system does not answer, for good on a share
    // whose server has gone; the window waits for the answer only so long.
    void Look(const QString& storedName)
    {
        SoundOpening outcome;
        std::unique_ptr<SoundFile> file;
        try {
            file = SoundFile::Locate(storedName, decoding ? decoding : given);
            if (file) {
                // Whatever comes of this file, the sound held is no longer
                // what is on disk.
                given.reset();
                file->ReadHeader();
                duration = file->Duration();
            }
            outcome.result = SoundOpening::Result::Opened;
            outcome.duration = duration;
        } catch (const std::exception& e) {
            file.reset();
            outcome.result = SoundOpening::Result::Failed;
            outcome.error = QString::fromUtf8(e.what());
        } catch (...) {
            file.reset();
            outcome.result = SoundOpening::Result::Failed;
            outcome.error = QStringLiteral("Unknown error");
        }
        {
            const std::lock_guard lock(channel.mutex);
            channel.lookupBusy = false;
            if (!std::exchange(channel.abandoned, false)) {
                channel.outcome = std::move(outcome);
                channel.outcomeAt = Clock::now();
            }
        }
        channel.changed.notify_all();
        // A changed file that a carry gave up on is still taken, so that the
        // next carry plays it.
        if (file)
            Decode(*file);
    }

    void Decode(SoundFile& file)
    {
        // The server's copy of the old sound goes, and so does one going up.
        if (Ready()) {
            if (!cachedName.empty())
                RemoveSample(cachedName, false);
            if (upload != nullptr)
                RemoveSample(uploadName, false);
        }
        if (upload != nullptr) {
            pa_stream_disconnect(upload);
            DropUpload();
        }
        cachedName.clear();
        uploadFailed = false;
        sound.reset();
        const std::uint64_t generation = ++decodes;
        decoding = file.Identity();
        try {
            // A long sound takes a while to decode: a carry's lookup asked
            // meanwhile is answered between its chunks rather than after it.
            auto decoded = std::make_unique<SoundData>(file.Decode(channel.cancel, [&] {
                AnswerWaitingLookup();
                return decodes == generation;
            }));
            if (decodes != generation)
                return;
            given = file.Identity();
            if (!decoded->pcm.empty())
                sound = std::move(decoded);
        } catch (const std::bad_alloc&) {
            // Silent for now; the next carry reads the file again.
        }
        decoding.reset();
    }

    void AnswerWaitingLookup()
    {
        QString storedName;
        {
            const std::lock_guard lock(channel.mutex);
            if (!std::exchange(channel.lookupAsked, false))
                return;
            channel.lookupBusy = true;
            storedName = channel.storedName;
        }
        Look(storedName);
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
        if (sound && cachedName.empty() && upload == nullptr && !uploadFailed)
            StartUpload();
        if (!pendingPlay || playInFlight)
            return;
        if (!sound || uploadFailed) {
            pendingPlay.reset();
            return;
        }
        if (!cachedName.empty())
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
        pa_context_set_state_callback(context, &Worker::OnContextState, this);
        pa_context_set_subscribe_callback(context, &Worker::OnServerEvent, this);
        // No autospawn: starting a sound server is the desktop's business.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            DropContext();
            pendingPlay.reset();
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
            // The server is gone, and with it its cache; the next carry
            // connects again.
            worker->DropContext();
            worker->pendingPlay.reset();
            if (worker->shuttingDown)
                worker->FinishShutdown();
            break;
        default:
            break;
        }
    }

    static void OnServerInfo(pa_context*, const pa_server_info* info, void* self)
    {
        const bool oldPipeWire = info == nullptr || info->server_name == nullptr ||
                                 std::strstr(info->server_name, "PipeWire 0.") != nullptr;
        static_cast<Worker*>(self)->mayEnd = !oldPipeWire;
    }

    static void OnServerEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                              void* self)
    {
        auto* worker = static_cast<Worker*>(self);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT &&
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE &&
            index == worker->playing) {
            worker->playing = PA_INVALID_INDEX;
        }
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
        cachedName.clear();
        uploadFailed = false;
        playing = PA_INVALID_INDEX;
        playInFlight = false;
    }

    void StartUpload()
    {
        uploadName = "velbo-carry-" + std::to_string(getpid()) + '-' + std::to_string(++namesMade);

        pa_sample_spec format{};
        format.format =
            sound->sample == SoundData::Sample::Int16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
        format.rate = std::uint32_t(sound->rate);
        format.channels = std::uint8_t(sound->channels);
        // Every channel count has a map: the usual one where there is one,
        // else numbered auxiliary channels.
        pa_channel_map map{};
        pa_channel_map_init_extend(&map, format.channels, PA_CHANNEL_MAP_DEFAULT);
        upload = pa_stream_new(context, uploadName.c_str(), &format, &map);
        if (upload == nullptr) {
            uploadFailed = true;
            return;
        }
        pa_stream_set_state_callback(upload, &Worker::OnUploadState, this);
        if (pa_stream_connect_upload(upload, sound->pcm.size()) < 0) {
            DropUpload();
            uploadFailed = true;
        }
    }

    static void OnUploadState(pa_stream* stream, void* self)
    {
        auto* worker = static_cast<Worker*>(self);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            // Copied by libpulse, so the buffer may go at once.
            if (pa_stream_write(stream, worker->sound->pcm.data(), worker->sound->pcm.size(),
                                nullptr, 0, PA_SEEK_RELATIVE) < 0 ||
                pa_stream_finish_upload(stream) < 0) {
                pa_stream_disconnect(stream);
            }
            break;
        case PA_STREAM_TERMINATED:
            worker->UploadEnded(true);
            break;
        case PA_STREAM_FAILED:
            worker->UploadEnded(false);
            break;
        default:
            break;
        }
    }

    void UploadEnded(bool stored)
    {
        DropUpload();
        if (stored)
            cachedName = std::move(uploadName);
        else
            uploadFailed = true;
        uploadName.clear();
        Advance();
    }

    void RemoveSample(const std::string& name, bool counted)
    {
        pa_operation* operation =
            pa_context_remove_sample(context, name.c_str(), counted ? &Worker::OnRemoved : nullptr,
                                     counted ? this : nullptr);
        if (operation != nullptr && counted)
            ++removals;
        Unref(operation);
    }

    void StartPlay()
    {
        Proplist props;
        props.Set(PA_PROP_MEDIA_ROLE, "event");
        props.Set(PA_PROP_MEDIA_NAME, "Carry");
        pendingPlay.reset();
        pa_operation* operation = pa_context_play_sample_with_proplist(
            context, cachedName.c_str(), nullptr, PA_VOLUME_INVALID, props.list, &Worker::OnPlayed,
            this);
        if (operation != nullptr) {
            playInFlight = true;
            inFlightSerial = playSerial;
            pa_operation_unref(operation);
        }
    }

    static void OnPlayed(pa_context*, std::uint32_t index, void* self)
    {
        auto* worker = static_cast<Worker*>(self);
        worker->playInFlight = false;
        if (index != PA_INVALID_INDEX) {
            // A Play() or Stop() came while this one was on its way: it has
            // already been ended, or replaced by the next one.
            if (worker->inFlightSerial == worker->playSerial && !worker->shuttingDown)
                worker->playing = index;
            else
                worker->Kill(index);
        }
        if (worker->shuttingDown && worker->AnswersAwaited() == 0)
            worker->FinishShutdown();
        worker->Advance();
    }

    void EndPlaying() { Kill(std::exchange(playing, PA_INVALID_INDEX)); }

    void Kill(std::uint32_t index)
    {
        if (index != PA_INVALID_INDEX && mayEnd && Ready())
            Unref(pa_context_kill_sink_input(context, index, nullptr, nullptr));
    }

    void BeginShutdown()
    {
        shuttingDown = true;
        pendingPlay.reset();
        if (!Ready()) {
            FinishShutdown();
            return;
        }
        // The last carry's sound is left to end by itself. A sample lives on
        // in the server after its client has gone. The one being uploaded is
        // asked for too: its upload may have finished.
        if (!cachedName.empty())
            RemoveSample(cachedName, true);
        if (upload != nullptr)
            RemoveSample(uploadName, true);
        if (AnswersAwaited() == 0) {
            FinishShutdown();
            return;
        }
        removalTimer = pa_context_rttime_new(context, pa_rtclock_now() + RemovalWait,
                                             &Worker::OnRemovalTimeout, this);
    }

    // What the goodbye waits for: the removals, and a play request on its
    // way, since PipeWire's server 0.x also crashes now and then when a
    // client leaves while a sound it asked for is being set up.
    int AnswersAwaited() const { return removals + (playInFlight ? 1 : 0); }

    static void OnRemoved(pa_context*, int, void* self)
    {
        auto* worker = static_cast<Worker*>(self);
        --worker->removals;
        if (worker->AnswersAwaited() == 0)
            worker->FinishShutdown();
    }

    static void OnRemovalTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                 void* self)
    {
        static_cast<Worker*>(self)->FinishShutdown();
    }

    void FinishShutdown()
    {
        if (removalTimer != nullptr)
            api->time_free(std::exchange(removalTimer, nullptr));
        DropContext();
        api->quit(api, 0);
    }
};

} // namespace

// Files are opened and closed here only, never on the window's thread.
extern "C" __attribute__((visibility("default"))) void
VelboRunSoundWorker3(SoundChannel& channel) noexcept
{
    static_assert(sizeof(SoundWorkerEntryName) == sizeof("VelboRunSoundWorker3"));
    try {
        Worker worker(channel);
        worker.Run();
    } catch (...) {
    }
}
