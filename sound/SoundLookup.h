// Finding and checking the carry sound on a thread of its own. Every call on
// a folder (stat, open, the header read, close) can wait for as long as the
// folder's file system does not answer, for good on a share whose server has
// gone; so none of them runs on the window's thread. The window asks for a
// lookup at the press of a button whose click will carry (Ask), and the
// carry takes its outcome (Take), waiting a few tens of milliseconds at most
// for one that is not done yet.
//
// Only one lookup runs at a time. A lookup that a carry gave up waiting for
// goes on, and later carries neither start another nor wait for it; its
// outcome is thrown away when it ends, so that no error box or sound of that
// time comes out later, but a changed file it found is still handed to the
// sound thread, so the next carry plays it. The thread is left behind, not
// waited for, when the player goes while a lookup hangs.
#pragma once

#include "SoundBackend.h"
#include "SoundFile.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class SoundServer;

class SoundLookup
{
public:
    using Clock = std::chrono::steady_clock;

    // Changed files go to `server`, which must outlive this object.
    explicit SoundLookup(SoundServer& server) noexcept;
    // Never waits for a lookup under way.
    ~SoundLookup();
    SoundLookup(const SoundLookup&) = delete;
    SoundLookup& operator=(const SoundLookup&) = delete;

    // Starts a lookup of `storedName` unless one is under way; returns at once.
    void Ask(const QString& storedName) noexcept;
    // The outcome of the lookup asked for last, or of one started now if
    // none is under way or fresh; Late when it is not done by `deadline`, or
    // at once while a lookup that an earlier carry gave up on still hangs.
    SoundOpening Take(const QString& storedName, Clock::time_point deadline) noexcept;

    // An outcome older than this, left by a press that did not carry, is not
    // taken for the carry's own.
    static constexpr auto Freshness = std::chrono::seconds(1);

private:
    struct State;
    // Under the state's lock.
    bool Start(State& state, const QString& storedName) noexcept;
    static void Run(const std::shared_ptr<State>& state) noexcept;
    static SoundOpening Look(State& state, const QString& storedName) noexcept;

    std::shared_ptr<State> state_;
    std::thread thread_;
};
