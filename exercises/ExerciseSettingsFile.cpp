/*
 * Carries ExerciseSettings to and from the file as pairs of key and text, which
 * ParseExerciseSettings and ToValues interpret. Load and Store do the blocking file work; Read and
 * Write queue them for the worker, and Read then posts the result back to the application's
 * thread.
 */
#include "ExerciseSettingsFile.h"

#include "ViewSettings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QThreadPool>

namespace {

const QString Group = QStringLiteral("Exercises");

} // namespace

ExerciseSettings ExerciseSettingsFile::Load()
{
    QSettings file = ViewSettings::File();
    if (file.status() != QSettings::NoError) {
        // A file that cannot be read or parsed gives the default settings.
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
    QSettings file = ViewSettings::File();
    file.beginGroup(Group);
    for (const auto& [key, value] : ToValues(settings)) {
        const QString text = QString::fromStdString(value);
        if (key == "Kinds") {
            // Stored as a list, which Load joins with commas again into the same text.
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
    ViewSettings::FileWorker()->start([context = QPointer<QObject>(context), read] {
        const ExerciseSettings settings = Load();
        // Back on the application's thread, where `context` can be asked
        // whether it is still there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context, read, settings] {
                // Tested in the queued call, not on the worker, because the object may be
                // destroyed while the file is being read.
                if (context != nullptr) {
                    read(settings);
                }
            },
            Qt::QueuedConnection);
    });
}

void ExerciseSettingsFile::Write(const ExerciseSettings& settings)
{
    // Captured by value, as the caller's object may be gone when the worker gets to it.
    ViewSettings::Write([settings] { Store(settings); });
}
