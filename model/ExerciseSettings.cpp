/*
 * Converts between named text values and ExerciseSettings. On reading, Find looks up and trims a
 * value, and Number, Boolean or Kinds interprets it; a missing or unusable value falls back to
 * that setting's default without disturbing the others, so parsing has no error result.
 * ExerciseKindName holds the kinds' names for both directions: ToValues writes them and
 * ExerciseKindNamed searches them.
 */
#include "ExerciseSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

std::string_view Trimmed(std::string_view text)
{
    // The cast matters because std::isspace is undefined for negative values, which a plain char
    // may hold for non-ASCII bytes.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

std::optional<std::string_view> Find(const ExerciseSettingsValues& values, const char* key)
{
    const auto it = values.find(key);
    if (it == values.end()) {
        return std::nullopt;
    }
    // The result is a view into the text held by `values`, not a copy, so it must not outlive it.
    return Trimmed(it->second);
}

int Number(const ExerciseSettingsValues& values, const char* key, int low, int high, int fallback)
{
    const std::optional<std::string_view> text = Find(values, key);
    if (!text) {
        return fallback;
    }
    int number = 0;
    const char* end = text->data() + text->size();
    const auto [last, error] = std::from_chars(text->data(), end, number);
    // The whole text must be a number: "12x" stops before the end and "" is an error. A number out
    // of range takes the fallback too; it is not clamped to the nearest limit.
    if (error != std::errc() || last != end || number < low || number > high) {
        return fallback;
    }
    return number;
}

bool Boolean(const ExerciseSettingsValues& values, const char* key, bool fallback)
{
    const std::optional<std::string_view> text = Find(values, key);
    if (!text) {
        return fallback;
    }
    const std::string word = Lower(*text);
    if (word == "true" || word == "1") {
        return true;
    }
    if (word == "false" || word == "0") {
        return false;
    }
    return fallback;
}

std::vector<ExerciseKind> Kinds(const ExerciseSettingsValues& values,
                                std::vector<ExerciseKind> fallback)
{
    const std::optional<std::string_view> text = Find(values, "Kinds");
    if (!text) {
        return fallback;
    }
    std::vector<ExerciseKind> kinds;
    std::string_view rest = *text;
    while (!rest.empty()) {
        // Without a comma find gives npos, which min turns into the rest's full length, so the
        // last name is handled like the others. The same care below keeps remove_prefix from going
        // past the end.
        const std::size_t comma = std::min(rest.find(','), rest.size());
        const std::optional<ExerciseKind> kind =
            ExerciseKindNamed(Lower(Trimmed(rest.substr(0, comma))));
        // Unknown names and repeats are skipped, so "add,foo,ADD" gives just Add; the fallback is
        // used only if no name is left.
        if (kind && std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) {
            kinds.push_back(*kind);
        }
        rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    if (kinds.empty()) {
        return fallback;
    }
    // Sorted by enum value, so "add,show" and "show,add" give equal settings.
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

} // namespace

std::string ExerciseKindName(ExerciseKind kind)
{
    switch (kind) {
    case ExerciseKind::Show:
        return "show";
    case ExerciseKind::Value:
        return "value";
    case ExerciseKind::Read:
        return "read";
    case ExerciseKind::Add:
        return "add";
    case ExerciseKind::Take:
        break;
    }
    return "take";
}

std::optional<ExerciseKind> ExerciseKindNamed(std::string_view name)
{
    // Relies on the kinds being numbered from 0 without gaps. The comparison is case-sensitive,
    // which is why Kinds lowers each name first.
    for (int i = 0; i < ExerciseKindCount; ++i) {
        if (ExerciseKindName(ExerciseKind(i)) == name) {
            return ExerciseKind(i);
        }
    }
    return std::nullopt;
}

ExerciseSettings ParseExerciseSettings(const ExerciseSettingsValues& values)
{
    const ExerciseSettings defaults;
    ExerciseSettings settings;
    settings.Kinds = Kinds(values, defaults.Kinds);
    settings.Tasks = Number(values, "Tasks", MinExerciseTasks, MaxExerciseTasks, defaults.Tasks);
    // The lower limit is 0, not MinExerciseLevel, because 0 stands for the automatic level.
    settings.Level = Number(values, "Level", 0, MaxExerciseLevel, defaults.Level);
    settings.HideNumbers = Boolean(values, "HideNumbers", defaults.HideNumbers);
    settings.Sounds = Boolean(values, "Sounds", defaults.Sounds);
    return settings;
}

ExerciseSettingsValues ToValues(const ExerciseSettings& settings)
{
    std::string kinds;
    for (const ExerciseKind kind : settings.Kinds) {
        kinds += (kinds.empty() ? "" : ",") + ExerciseKindName(kind);
    }
    return {{"Kinds", kinds},
            {"Tasks", std::to_string(settings.Tasks)},
            {"Level", std::to_string(settings.Level)},
            {"HideNumbers", settings.HideNumbers ? "true" : "false"},
            {"Sounds", settings.Sounds ? "true" : "false"}};
}
