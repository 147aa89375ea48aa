// The window's thread as the user feels it: the longest gap between two
// ticks of a 5 ms timer while the watch runs. A thread held by anything (a
// wait for a server, a file system that does not answer) shows as a gap.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

class TickWatch
{
public:
    TickWatch()
    {
        tick_.setInterval(5);
        QObject::connect(&tick_, &QTimer::timeout, &tick_, [this] {
            if (clock_.isValid())
                longestGapMs_ = std::max(longestGapMs_, clock_.nsecsElapsed() / 1.0e6);
            clock_.start();
        });
        tick_.start();
    }
    // While the test itself waits for something outside.
    void Pause()
    {
        clock_.invalidate();
        tick_.stop();
    }
    void Resume() { tick_.start(); }
    double LongestGapMs() const { return longestGapMs_; }

private:
    QTimer tick_;
    QElapsedTimer clock_;
    double longestGapMs_ = 0;
};
