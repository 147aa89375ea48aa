// The carry sound's code, loaded when a carry may come rather than at start:
// the module velbo-sound.so brings libsndfile, libpulse and their codecs,
// about a dozen libraries that a window which has not carried yet does not
// need. It is found on the program's own library search path (its
// RUNPATH): the build's module folder, or the private folder beside the
// installed libraries.
//
// It is only ever loaded on a thread of its own: the program's files may be
// on a share as slow as any other folder, so the window's thread waits for a
// load at most until the carry's deadline. A process that ends while a load
// is under way ends without waiting for it either (the C library's exit
// would wait for the loader's lock the load holds).
#pragma once

#include "SoundBackend.h"

#include <chrono>
#include <memory>

namespace SoundModule {

// A module that could not be loaded is tried again no sooner than this.
inline constexpr std::chrono::seconds RetryInterval{5};

// Starts loading the module unless it is loaded or loading; returns at once.
void Prepare() noexcept;

// A new backend. Waits for a first load under way until `deadline` at most;
// null when the module is not loaded by then, or could not be loaded (said
// once on standard error; tried again off the calling thread).
std::unique_ptr<SoundBackend> Create(std::chrono::steady_clock::time_point deadline) noexcept;

} // namespace SoundModule
