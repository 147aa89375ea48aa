#include "ViewSettings.h"

#include "Zoom.h"

#include <QDir>
#include <QSettings>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const QString ZoomKey = QStringLiteral("View/Zoom");
const QString FullScreenKey = QStringLiteral("View/FullScreen");

// The desktop's configuration folder. A relative XDG_CONFIG_HOME is not
// one and is ignored; Qt 6.4 would take it from the working folder.
QString ConfigFolder()
{
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::isAbsolutePath(folder) ? folder : QDir::homePath() + QStringLiteral("/.config");
}

QSettings File()
{
    // Qt's own format on Linux: an INI file, velbo.conf.
    return QSettings(ConfigFolder() + QStringLiteral("/velbo/velbo.conf"), QSettings::NativeFormat);
}

} // namespace

// What the threads and the window share; it lives as long as the longest
// of them, so that a thread stuck on a share outlives the window safely.
struct ViewSettings::Shared
{
    std::mutex mutex;
    std::condition_variable written;
    ViewSettings* owner = nullptr;
    std::optional<ViewState> read;
    std::optional<ViewState> pending;
    bool writing = false;
};

ViewSettings::ViewSettings(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>())
{
    shared_->owner = this;
}

ViewSettings::~ViewSettings()
{
    WaitForWrites(1000);
    const std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

ViewState ViewSettings::Load()
{
    ViewState state;
    QSettings file = File();
    if (file.status() != QSettings::NoError) {
        return state;
    }
    bool ok = false;
    const int zoom = file.value(ZoomKey).toString().toInt(&ok);
    if (ok && Zoom::IsStep(zoom)) {
        state.zoomPercent = zoom;
    }
    state.fullScreen = file.value(FullScreenKey).toString() == QLatin1String("true");
    return state;
}

void ViewSettings::Store(const ViewState& state)
{
    QSettings file = File();
    file.setValue(ZoomKey, state.zoomPercent);
    file.setValue(FullScreenKey, state.fullScreen);
    file.sync();
}

void ViewSettings::StartReading()
{
    std::thread([shared = shared_] {
        const ViewState state = Load();
        const std::lock_guard lock(shared->mutex);
        shared->read = state;
        if (shared->owner != nullptr) {
            ViewSettings* owner = shared->owner;
            QMetaObject::invokeMethod(
                owner, [owner, state] { Q_EMIT owner->read(state); }, Qt::QueuedConnection);
        }
    }).detach();
}

std::optional<ViewState> ViewSettings::Read() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->read;
}

void ViewSettings::Save(const ViewState& state)
{
    const std::lock_guard lock(shared_->mutex);
    shared_->pending = state;
    if (shared_->writing) {
        return;
    }
    shared_->writing = true;
    std::thread([shared = shared_] {
        std::unique_lock lock(shared->mutex);
        while (shared->pending) {
            const ViewState state = *shared->pending;
            shared->pending.reset();
            lock.unlock();
            Store(state);
            lock.lock();
        }
        shared->writing = false;
        shared->written.notify_all();
    }).detach();
}

bool ViewSettings::WaitForWrites(int ms) const
{
    std::unique_lock lock(shared_->mutex);
    return shared_->written.wait_for(lock, std::chrono::milliseconds(ms),
                                     [this] { return !shared_->writing; });
}
