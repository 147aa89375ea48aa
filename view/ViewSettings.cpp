#include "ViewSettings.h"

#include "Zoom.h"

#include <QDir>
#include <QPromise>
#include <QSettings>
#include <QThreadPool>

#include <memory>

namespace {

const QString ZoomKey = QStringLiteral("View/Zoom");
const QString FullScreenKey = QStringLiteral("View/FullScreen");
const QString FitKey = QStringLiteral("View/Fit");

// The desktop's configuration folder. A relative XDG_CONFIG_HOME is not
// one and is ignored; Qt 6.4 would take it from the working folder.
QString ConfigFolder()
{
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::isAbsolutePath(folder) ? folder : QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

QString ViewSettings::FilePath()
{
    return ConfigFolder() + QStringLiteral("/velbo/velbo.conf");
}

namespace {

// Whether any write has been asked of the file's thread; only ever set,
// on the window's thread.
bool WriteAsked = false;

} // namespace

QSettings ViewSettings::File()
{
    // Qt's own format on Linux: an INI file, velbo.conf.
    return QSettings(FilePath(), QSettings::NativeFormat);
}

QThreadPool* ViewSettings::FileWorker()
{
    // One thread, so that the reading comes first and the writes follow in
    // the order they were asked for. It lives as long as the process and is
    // never deleted: at exit it may be held by a share that does not
    // answer, and QThreadPool's destructor would wait for it.
    static QThreadPool* const worker = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        return pool;
    }();
    return worker;
}

ViewSettings::ViewSettings(QObject* parent) : QObject(parent)
{
    connect(&readingWatch_, &QFutureWatcherBase::finished, this, [this] {
        if (const std::optional<ViewState> state = Read()) {
            Q_EMIT read(*state);
        }
    });
}

ViewSettings::~ViewSettings()
{
    WaitForWrites(1000);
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
    const QString fit = file.value(FitKey).toString();
    if (fit == QLatin1String("true") || fit == QLatin1String("false")) {
        state.fit = fit == QLatin1String("true");
    }
    return state;
}

void ViewSettings::Store(const ViewState& state)
{
    QSettings file = File();
    file.setValue(ZoomKey, state.zoomPercent);
    file.setValue(FullScreenKey, state.fullScreen);
    if (state.fit) {
        file.setValue(FitKey, *state.fit);
    } else {
        file.remove(FitKey);
    }
    file.sync();
}

void ViewSettings::StartReading()
{
    auto promise = std::make_shared<QPromise<ViewState>>();
    reading_ = promise->future();
    readingWatch_.setFuture(reading_);
    promise->start();
    FileWorker()->start([promise] {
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
    // In the order asked for, after the reading: the newest is written last.
    Write([state] { Store(state); });
}

void ViewSettings::Write(std::function<void()> store)
{
    WriteAsked = true;
    FileWorker()->start(std::move(store));
}

bool ViewSettings::WaitForWrites(int ms) const
{
    // The writes follow the reading on the one thread: once it is idle,
    // every write asked for is done.
    return !WriteAsked || FileWorker()->waitForDone(ms);
}
