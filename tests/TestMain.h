// The main() of a test program that plays sound on a real sound server: it
// runs the test object, destroys it and the application object, and ends as
// every process that has played sound does (sound/ExitWithoutTeardown.h).
#pragma once

#include "ExitWithoutTeardown.h"

#include <QTest>

template <typename Application, typename Test>
[[noreturn]] void RunTestsThenExitWithoutTeardown(int argc, char** argv)
{
    int status = 0;
    {
        Application app(argc, argv);
        Test test;
        status = QTest::qExec(&test, argc, argv);
    }
    ExitWithoutTeardown(status);
}
