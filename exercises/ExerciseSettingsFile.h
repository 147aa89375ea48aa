// The teacher's settings in the settings file, group [Exercises] of
// velbo.conf (the view's file, see ViewSettings), read when the exercises
// are first turned on and written when the teacher changes them. The file
// may lie on a share that does not answer, so both happen on the file's
// one worker thread (ViewSettings::FileWorker), in the order asked, and the
// window never waits: a reading that has not come back within a second
// leaves the exercises with the defaults. A write still waiting at exit
// gets the second the view's last write gets.
#pragma once

#include "ExerciseSettings.h"

#include <QObject>

#include <functional>

class ExerciseSettingsFile
{
public:
    // Calls `read` on `context`'s thread with what the file holds, unless
    // `context` is gone by then.
    static void Read(QObject* context, std::function<void(const ExerciseSettings&)> read);
    static void Write(const ExerciseSettings& settings);

    // The file's group, read or written on the calling thread.
    static ExerciseSettings Load();
    static void Store(const ExerciseSettings& settings);
};
