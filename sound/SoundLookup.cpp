#include "SoundLookup.h"

#include "SoundServer.h"

#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include <pthread.h>
#include <sched.h>

struct SoundLookup::State
{
    std::mutex mutex;
    std::condition_variable changed;
    QString storedName;
    bool asked = false;
    bool busy = false;
    // A carry stopped waiting for the lookup under way.
    bool abandoned = false;
    bool quit = false;
    std::optional<SoundOpening> outcome;
    Clock::time_point outcomeAt;

    // Apart from the lookups' own lock, so that handing a file over never
    // holds up a Take().
    std::mutex serverMutex;
    // Null once the owner has gone.
    SoundServer* server = nullptr;
    // The file the sound thread holds, to tell whether it changed; only
    // the lookup thread touches these.
    std::optional<FileIdentity> given;
    double duration = 0;
};

SoundLookup::SoundLookup(SoundServer& server) noexcept
{
    try {
        state_ = std::make_shared<State>();
        state_->server = &server;
    } catch (const std::bad_alloc&) {
        state_.reset();
    }
}

SoundLookup::~SoundLookup()
{
    if (!state_)
        return;
    {
        const std::lock_guard lock(state_->serverMutex);
        state_->server = nullptr;
    }
    bool idle = false;
    {
        const std::lock_guard lock(state_->mutex);
        state_->quit = true;
        idle = !state_->busy;
    }
    state_->changed.notify_all();
    if (!thread_.joinable())
        return;
    // An idle thread ends at once; a busy one may be held by the file system
    // for good, and ends by itself when it gets free.
    if (idle)
        thread_.join();
    else
        thread_.detach();
}

bool SoundLookup::Start(State& state, const QString& storedName) noexcept
{
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([state = state_] { Run(state); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    state.storedName = storedName;
    state.asked = true;
    state.outcome.reset();
    state.changed.notify_all();
    return true;
}

void SoundLookup::Ask(const QString& storedName) noexcept
{
    if (!state_)
        return;
    const std::lock_guard lock(state_->mutex);
    if (!state_->busy && !state_->asked)
        Start(*state_, storedName);
}

SoundOpening SoundLookup::Take(const QString& storedName, Clock::time_point deadline) noexcept
{
    if (!state_)
        return {};
    State& state = *state_;
    std::unique_lock lock(state.mutex);
    if (state.busy && state.abandoned)
        return {};
    if (state.outcome &&
        (Clock::now() - state.outcomeAt > Freshness || state.storedName != storedName)) {
        state.outcome.reset();
    }
    if (!state.outcome && !state.busy && !state.asked && !Start(state, storedName))
        return {};
    if (!state.changed.wait_until(lock, deadline, [&state] { return state.outcome.has_value(); })) {
        state.abandoned = true;
        return {};
    }
    return *std::exchange(state.outcome, std::nullopt);
}

void SoundLookup::Run(const std::shared_ptr<State>& shared) noexcept
{
    pthread_setname_np(pthread_self(), "velbo-lookup");
    KeepOffTheWindowsThread();
    State& state = *shared;
    std::unique_lock lock(state.mutex);
    for (;;) {
        state.changed.wait(lock, [&state] { return state.asked || state.quit; });
        if (state.quit)
            return;
        state.asked = false;
        state.busy = true;
        const QString storedName = state.storedName;
        lock.unlock();
        SoundOpening outcome = Look(state, storedName);
        lock.lock();
        state.busy = false;
        if (!std::exchange(state.abandoned, false)) {
            state.outcome = std::move(outcome);
            state.outcomeAt = Clock::now();
        }
        state.changed.notify_all();
    }
}

// On the lookup thread. Every file it opens is closed here too.
SoundOpening SoundLookup::Look(State& state, const QString& storedName) noexcept
{
    SoundOpening outcome;
    try {
        std::optional<SoundFile> file = SoundFile::LocateChanged(storedName, state.given);
        if (file) {
            // Whatever comes of this file, what the sound thread holds is no
            // longer what is on disk.
            state.given.reset();
            file->ReadHeader();
            state.duration = file->Duration();
            const FileIdentity identity = file->Identity();
            std::unique_ptr<SoundFile> replaced;
            {
                const std::lock_guard lock(state.serverMutex);
                if (state.server != nullptr) {
                    replaced =
                        state.server->SetSound(std::make_unique<SoundFile>(std::move(*file)));
                    state.given = identity;
                }
            }
        }
        outcome.result = SoundOpening::Result::Opened;
        outcome.duration = state.duration;
    } catch (const std::exception& e) {
        outcome.result = SoundOpening::Result::Failed;
        outcome.error = QString::fromUtf8(e.what());
    } catch (...) {
        outcome.result = SoundOpening::Result::Failed;
        outcome.error = QStringLiteral("Unknown error");
    }
    return outcome;
}
