// A timer with the semantics the handlers are written against: setting the
// interval or the enabled state to the value it already has changes nothing
// (QTimer would restart its countdown), and a real change of the interval
// restarts a running timer with the full new interval.
#pragma once

#include <QObject>
#include <QTimer>

#include <stdexcept>

// Raised when the system cannot give us another timer.
class TimerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class FormTimer : public QObject
{
    Q_OBJECT

public:
    // A precise timer by default: the carry release is timed against what a
    // child sees, and Qt's coarse timer may fire up to 5 % late. A coarse
    // one wakes the program with less care, which costs less while idle.
    FormTimer(int intervalMs, bool enabled, QObject* parent = nullptr,
              Qt::TimerType type = Qt::PreciseTimer);

    void SetInterval(int intervalMs);
    void SetEnabled(bool enabled);
    // Whether a countdown is actually running (enabled with a non-zero interval).
    bool IsRunning() const { return timer_.isActive(); }

Q_SIGNALS:
    void tick();

private:
    void Restart();

    QTimer timer_;
    int interval_;
    bool enabled_;
};
