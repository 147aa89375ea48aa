// How a process that has played sound ends.
//
// Qt 6.4's PulseAudio engine drops its server connection in a static
// destructor without taking the lock of the thread that serves it; in a
// process that has played sound that race can abort the exit, and after some
// thousands of sounds it nearly always does. Such a process destroys its
// windows and its application object first, then calls this: in a sanitizer
// build it runs the leak check that the normal exit would have run (a leak
// still fails the process), then it flushes the standard streams and ends
// without the static destructors.
#pragma once

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

[[noreturn]] inline void ExitWithoutTeardown(int status)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}
