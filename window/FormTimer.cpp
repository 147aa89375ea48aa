#include "FormTimer.h"

FormTimer::FormTimer(int intervalMs, bool enabled, QObject* parent)
    : QObject(parent), interval_(intervalMs), enabled_(enabled)
{
    // The carry release is timed against what a child sees; the default
    // coarse timer may fire up to 5 % late.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FormTimer::tick);
    Restart();
}

void FormTimer::SetInterval(int intervalMs)
{
    if (intervalMs == interval_) {
        return;
    }
    interval_ = intervalMs;
    Restart();
}

void FormTimer::SetEnabled(bool enabled)
{
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    Restart();
}

void FormTimer::Restart()
{
    timer_.stop();
    if (!enabled_ || interval_ <= 0) {
        return;
    }
    timer_.start(interval_);
    // QObject::startTimer() hands out id 0 when the system has no timer left.
    if (timer_.timerId() <= 0) {
        throw TimerError("Not enough timers available");
    }
}
