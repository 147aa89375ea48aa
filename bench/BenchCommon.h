// What the two benchmarks that time the window in their own process
// (Bench.cpp and ExercisesBench.cpp) share: the platform they run on, the
// machine they name at the top of their figures, the median and the worst
// of a list, and the spin of the event loop that times an input to the
// frame it repaints.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

namespace BenchCommon {

class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// QT_QPA_PLATFORM when set, else xcb with a DISPLAY and offscreen without
// one; set for the rest of the run, so that child processes get the same.
inline QString ChoosePlatform()
{
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.isEmpty()) {
        platform = qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("offscreen")
                                                          : QStringLiteral("xcb");
        qputenv("QT_QPA_PLATFORM", platform.toUtf8());
    }
    return platform;
}

inline QString CpuModel()
{
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly)) {
        for (QByteArray line = info.readLine(); !line.isEmpty(); line = info.readLine()) {
            if (line.startsWith("model name")) {
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
            }
        }
    }
    return QStringLiteral("unknown CPU");
}

inline QString Kernel()
{
    utsname u{};
    uname(&u);
    return QString::fromUtf8(u.sysname) + QLatin1Char(' ') + QString::fromUtf8(u.release);
}

// The machine and Qt lines that open a benchmark's figures.
inline void PrintMachine()
{
    std::printf("machine   %s, %u logical CPUs, %s\n", qPrintable(CpuModel()),
                std::thread::hardware_concurrency(), qPrintable(Kernel()));
    std::printf("Qt        %s\n", qVersion());
}

inline double Median(std::vector<double> v)
{
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

inline double Worst(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// Turns of the event loop until `done` holds, false when `timeoutMs` (-1:
// none) runs out first. `done` is asked before each turn and after the
// last. The loop spins rather than waits, so that a figure timed around it
// holds no wake-up of the loop: Qt paints every dirty widget of a window in
// one pass and flushes it to the window system before that pass returns to
// the loop, so a frame is done when the turn that painted it returns.
template <typename Done> bool SpinUntil(Done&& done, qint64 timeoutMs = 5000)
{
    const QDeadlineTimer give(timeoutMs);
    while (!done()) {
        if (give.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

} // namespace BenchCommon
