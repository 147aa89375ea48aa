/*
 * Keeps the wanted interval and enabled state beside a QTimer; the constructor and both setters,
 * on a real change, go through Restart(), which alone starts or stops the countdown.
 */
#include "FormTimer.h"

FormTimer::FormTimer(int intervalMs, bool enabled, QObject* parent, Qt::TimerType type)
    : QObject(parent), interval_(intervalMs), enabled_(enabled)
{
    timer_.setTimerType(type);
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
    // An interval of zero or less means no ticks here, whereas a QTimer started with 0 would fire
    // on every pass of the event loop.
    if (!enabled_ || interval_ <= 0) {
        return;
    }
    timer_.start(interval_);
    // QObject::startTimer() hands out id 0 when the system has no timer left.
    if (timer_.timerId() <= 0) {
        throw TimerError("Not enough timers available");
    }
}
