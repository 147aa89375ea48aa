// The main() of a test program that plays sound on a real sound server.
//
// Qt 6.4 drops its PulseAudio connection in a static destructor without
// locking the thread that serves it, so a process that has played sound can
// abort on its way out, after every test has passed (the program itself
// leaves the same way, see window/main.cpp). Such a test program destroys its
// test object and its application, looks for leaks itself (a leak still fails
// it in the sanitizer build), and leaves without the static destructors.
#pragma once

#include <QTest>

#include <cstdio>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

template <typename Application, typename Test>
[[noreturn]] void RunTestsThenExitWithoutTeardown(int argc, char** argv)
{
    int status = 0;
    {
        Application app(argc, argv);
        Test test;
        status = QTest::qExec(&test, argc, argv);
    }
#ifdef __SANITIZE_ADDRESS__
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}
