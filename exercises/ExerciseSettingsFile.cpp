#include "ExerciseSettingsFile.h"

#include "ViewSettings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const QString Group = QStringLiteral("Exercises");

// The newest settings still to be written, and whether a writer runs.
struct Pending
{
    std::mutex mutex;
    std::optional<ExerciseSettings> settings;
    bool writing = false;
};

// Never destroyed: a writer stuck on a share may outlive the program's
// static objects.
Pending& Writes()
{
    static Pending* const pending = new Pending;
    return *pending;
}

} // namespace

ExerciseSettings ExerciseSettingsFile::Load()
{
    QSettings file(ViewSettings::FilePath(), QSettings::NativeFormat);
    if (file.status() != QSettings::NoError) {
        return {};
    }
    file.beginGroup(Group);
    ExerciseSettingsValues values;
    for (const QString& key : file.childKeys()) {
        // A list comes back as one, a single name as text; both as the
        // names joined by commas.
        values[key.toStdString()] =
            file.value(key).toStringList().join(QLatin1Char(',')).toStdString();
    }
    return ParseExerciseSettings(values);
}

void ExerciseSettingsFile::Store(const ExerciseSettings& settings)
{
    QSettings file(ViewSettings::FilePath(), QSettings::NativeFormat);
    file.beginGroup(Group);
    for (const auto& [key, value] : ToValues(settings)) {
        const QString text = QString::fromStdString(value);
        if (key == "Kinds") {
            file.setValue(QString::fromStdString(key), text.split(QLatin1Char(',')));
        } else {
            file.setValue(QString::fromStdString(key), text);
        }
    }
    file.endGroup();
    file.sync();
}

void ExerciseSettingsFile::Read(QObject* context, std::function<void(const ExerciseSettings&)> read)
{
    std::thread([context = QPointer<QObject>(context), read = std::move(read)] {
        const ExerciseSettings settings = Load();
        // Back on the application's thread, where `context` can be asked
        // whether it is still there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context, read, settings] {
                if (context != nullptr) {
                    read(settings);
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

void ExerciseSettingsFile::Write(const ExerciseSettings& settings)
{
    Pending& pending = Writes();
    const std::lock_guard lock(pending.mutex);
    pending.settings = settings;
    if (pending.writing) {
        return;
    }
    pending.writing = true;
    std::thread([&pending] {
        std::unique_lock lock(pending.mutex);
        while (pending.settings) {
            const ExerciseSettings next = *pending.settings;
            pending.settings.reset();
            lock.unlock();
            Store(next);
            lock.lock();
        }
        pending.writing = false;
    }).detach();
}
