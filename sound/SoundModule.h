// The carry sound's code, loaded when a carry may come rather than at start:
// the module velbo-sound.so brings libsndfile, libpulse and their codecs,
// about a dozen libraries that a window which has not carried yet does not
// need. It is found on the program's own library search path (its
// RUNPATH): the build's module folder, or the private folder beside the
// installed libraries.
//
// Prepare() loads it on a thread of its own, so that the window's thread
// does not pay for it; Create() waits for a load under way (it reads only
// the program's own files), or loads it there and then.
#pragma once

#include "SoundBackend.h"

#include <memory>

namespace SoundModule {

// Starts loading the module unless it is loaded or loading; returns at once.
// Without a thread for it, Create() loads it.
void Prepare() noexcept;

// A new backend; null when the module cannot be loaded (said once on
// standard error), which the next call tries again.
std::unique_ptr<SoundBackend> Create() noexcept;

} // namespace SoundModule
