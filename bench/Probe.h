// What the benchmark's child programs share: each child shows one window
// (Velbo's, or a bare one) and reports on one line of standard output,
// "velbo-bench key=value ...", which the driver (Bench.cpp) reads. A child
// is started as
//
//   CHILD startup T0        T0: the driver's clock just before it started the
//                           child; reports the first frame and quits
//   CHILD idle SECONDS ...  waits for the first frame and one settling second,
//                           stays idle for SECONDS, reports and quits
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <ctime>

namespace Probe {

// CLOCK_MONOTONIC is one clock for all the processes of the machine, so the
// driver's reading before a child starts and the child's reading at its
// first frame can be subtracted.
inline std::int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Mode
{
    bool idle = false;
    std::int64_t startNs = 0; // startup
    int seconds = 0;          // idle
    QStringList extra;        // what the child itself makes of the rest
};

// From QCoreApplication::arguments(); exits with a usage line when they make
// no sense.
Mode ParseMode(const QStringList& arguments);

// Measures what mode asks for on the top-level window, which the caller
// shows right after; labels are the widgets whose paint events are counted.
void Watch(QWidget* window, const Mode& mode, const QList<QWidget*>& labels);

} // namespace Probe
