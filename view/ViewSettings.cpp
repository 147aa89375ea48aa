#include "ViewSettings.h"

#include "Zoom.h"

#include <QDir>
#include <QPromise>
#include <QSettings>
#include <QThreadPool>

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

ViewSettings::ViewSettings(QObject* parent)
    : QObject(parent), worker_(new QThreadPool),
      newest_(std::make_shared<std::atomic<std::uint64_t>>(0))
{
    worker_->setMaxThreadCount(1);
    connect(&readingWatch_, &QFutureWatcherBase::finished, this, [this] {
        if (const std::optional<ViewState> state = Read()) {
            Q_EMIT read(*state);
        }
    });
}

ViewSettings::~ViewSettings()
{
    WaitForWrites(1000);
    if (worker_->waitForDone(0)) {
        delete worker_;
    }
    // Otherwise the worker is held by the file's share, and the pool, which
    // cannot be deleted while its thread runs, ends with the process.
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
    auto promise = std::make_shared<QPromise<ViewState>>();
    reading_ = promise->future();
    readingWatch_.setFuture(reading_);
    promise->start();
    worker_->start([promise] {
        promise->addResult(Load());
        promise->finish();
    });
}

std::optional<ViewState> ViewSettings::Read() const
{
    if (!reading_.isFinished() || reading_.resultCount() == 0) {
        return std::nullopt;
    }
    return reading_.result();
}

ViewState ViewSettings::Kept() const
{
    if (written_) {
        return *written_;
    }
    return Read().value_or(ViewState{});
}

void ViewSettings::Save(const ViewState& state)
{
    if (state == Kept()) {
        return;
    }
    written_ = state;
    const std::uint64_t write = ++writes_;
    newest_->store(write);
    worker_->start([state, write, newest = newest_] {
        if (newest->load() == write) {
            Store(state);
        }
    });
}

bool ViewSettings::WaitForWrites(int ms) const
{
    // The writes follow the reading on the one thread: once it is idle,
    // every write asked for is done.
    return writes_ == 0 || worker_->waitForDone(ms);
}
