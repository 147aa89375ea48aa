#include "Probe.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QScreen>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace Probe {
namespace {

// Long enough for the window manager's placement, the activation and the
// timers' first ticks, so that the idle figures are about idling only.
constexpr int SettleMs = 1000;

[[noreturn]] void Usage()
{
    std::fprintf(stderr, "usage: CHILD startup T0_NS | CHILD idle SECONDS [...]\n"
                         "(started by velbo_bench, not by hand)\n");
    std::exit(2);
}

long PeakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').value(0).toLong();
            }
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // kB on Linux
}

// User plus system time of every thread of this process so far.
double CpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void Report(const QList<std::pair<const char*, QString>>& fields)
{
    QByteArray line = "velbo-bench";
    for (const auto& [key, value] : fields) {
        line += ' ' + QByteArray(key) + '=' + value.toUtf8();
    }
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

QString SizeText(QSize size)
{
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

// Calls back once the window's first frame has been painted and handed to
// the window system. Qt paints a frame in one pass over the dirty widgets
// (the top-level one may be skipped when children cover it, hence any widget
// of the window) and flushes the backing store to the platform window before
// that pass returns to the event loop, so a call queued at the first paint
// event runs right after the flush.
class FirstFrame : public QObject
{
public:
    FirstFrame(QWidget* window, std::function<void()> done)
        : QObject(window), window_(window), done_(std::move(done))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            // An application-wide filter sees every event; it must not stay
            // for the idle figures.
            qApp->removeEventFilter(this);
            QMetaObject::invokeMethod(this, done_, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> done_;
};

class PaintCounter : public QObject
{
public:
    PaintCounter(const QList<QWidget*>& widgets, QObject* parent)
        : QObject(parent), widgets_(widgets), counts_(std::size_t(widgets.size()), 0)
    {
        for (QWidget* w : widgets_) {
            w->installEventFilter(this);
        }
    }

    std::vector<int> Counts() const { return counts_; }

    static QString Text(const QList<QWidget*>& widgets, const std::vector<int>& counts)
    {
        QStringList parts;
        for (qsizetype i = 0; i < widgets.size(); ++i) {
            parts << widgets[i]->objectName() + QLatin1Char(':') +
                         QString::number(counts[std::size_t(i)]);
        }
        return parts.join(QLatin1Char(','));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++counts_[std::size_t(widgets_.indexOf(watched))];
        }
        return false;
    }

private:
    QList<QWidget*> widgets_;
    std::vector<int> counts_;
};

void StartIdle(QWidget* window, int seconds, const PaintCounter* counter,
               const QList<QWidget*>& labels)
{
    const std::vector<int> firstPaints = counter->Counts();
    const double cpu0 = CpuMs();
    const std::int64_t wall0 = NowNs();
    QTimer::singleShot(seconds * 1000, window, [=] {
        const double cpu = CpuMs() - cpu0;
        const double wall = double(NowNs() - wall0) / 1e6;
        std::vector<int> paints = counter->Counts();
        for (std::size_t i = 0; i < paints.size(); ++i) {
            paints[i] -= firstPaints[i];
        }
        Report({{"cpu_ms", QString::number(cpu, 'f', 1)},
                {"wall_ms", QString::number(wall, 'f', 0)},
                {"rss_kb", QString::number(PeakRssKb())},
                {"paints_before", PaintCounter::Text(labels, firstPaints)},
                {"paints_idle", PaintCounter::Text(labels, paints)}});
        QCoreApplication::exit(0);
    });
}

} // namespace

Mode ParseMode(const QStringList& arguments)
{
    Mode mode;
    bool ok = false;
    if (arguments.size() >= 3 && arguments[1] == QLatin1String("startup")) {
        mode.startNs = arguments[2].toLongLong(&ok);
    } else if (arguments.size() >= 3 && arguments[1] == QLatin1String("idle")) {
        mode.idle = true;
        mode.seconds = arguments[2].toInt(&ok);
        ok = ok && mode.seconds > 0;
    }
    if (!ok) {
        Usage();
    }
    mode.extra = arguments.mid(3);
    return mode;
}

void Watch(QWidget* window, const Mode& mode, const QList<QWidget*>& labels)
{
    if (labels.contains(nullptr)) {
        std::fprintf(stderr, "a label to watch is missing from the window\n");
        std::exit(1);
    }
    auto* counter = new PaintCounter(labels, window);
    new FirstFrame(window, [=] {
        const std::int64_t frameNs = NowNs();
        if (mode.idle) {
            QTimer::singleShot(SettleMs, window,
                               [=] { StartIdle(window, mode.seconds, counter, labels); });
            return;
        }
        Report(
            {{"frame_ms", QString::number(double(frameNs - mode.startNs) / 1e6, 'f', 2)},
             {"rss_kb", QString::number(PeakRssKb())},
             {"platform", QGuiApplication::platformName()},
             {"screen", SizeText(window->screen()->size())},
             {"size", SizeText(window->size())},
             {"maximized", window->isMaximized() ? QStringLiteral("yes") : QStringLiteral("no")}});
        QCoreApplication::exit(0);
    });
}

} // namespace Probe
