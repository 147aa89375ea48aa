// The teacher's settings for the exercises, as plain data, and how they are
// read from and written to the strings of the settings file (group
// [Exercises] of velbo.conf, which a teacher may copy to every machine of a
// classroom or edit by hand). A missing, garbled or out-of-range value
// falls back to its default without a word, and the other values are kept:
// a file from a newer or older Velbo, or a typo, never stops the lesson.
#pragma once

#include "ExerciseTask.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int MinExerciseTasks = 3;
inline constexpr int MaxExerciseTasks = 20;

struct ExerciseSettings
{
    // The kinds of task asked, in ExerciseKind's order, each once. Never
    // empty.
    std::vector<ExerciseKind> Kinds = {ExerciseKind::Show, ExerciseKind::Value, ExerciseKind::Read,
                                       ExerciseKind::Add, ExerciseKind::Take};
    int Tasks = 5;            // per round, 3 to 20
    int Level = 0;            // 0 goes up by itself; 1 to 5 stays fixed
    bool HideNumbers = false; // the number labels hidden during every task
    bool Sounds = true;

    bool operator==(const ExerciseSettings&) const = default;
};

// The settings file's values by key: "Kinds" (names of ExerciseKindName,
// separated by commas), "Tasks", "Level", "HideNumbers", "Sounds" ("true"
// or "false"). A key not in the map is missing.
using ExerciseSettingsValues = std::map<std::string, std::string>;

// The kinds' names in the settings file: show, value, read, add, take.
std::string ExerciseKindName(ExerciseKind kind);
std::optional<ExerciseKind> ExerciseKindNamed(std::string_view name);

// In "Kinds", unknown names are left out; a list with no known name falls
// back to every kind. Numbers and booleans may have spaces around them;
// booleans are true, false, 1 or 0, in any case.
ExerciseSettings ParseExerciseSettings(const ExerciseSettingsValues& values);

ExerciseSettingsValues ToValues(const ExerciseSettings& settings);
