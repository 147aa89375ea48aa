// Tells a screen reader of a change away from the focus, which it would not
// present by itself: a label that nobody has focused may change its text
// without a word being said. The message goes out on the accessibility bus
// as AT-SPI's "announcement" event, which Orca speaks (from its version
// 45.2). From Qt 6.8 on, Qt's own QAccessibleAnnouncementEvent sends it;
// older Qt (6.4 on Debian 12) has no such call, so there the event is sent
// here by hand, as Qt 6.8 sends it.
#pragma once

class QString;
class QWidget;

class Announcer
{
public:
    // Queues `message` for the screen reader, to be said after what it is
    // saying now, as coming from `source`. Does nothing while no assistive
    // technology is listening; never waits for the bus.
    static void Announce(QWidget* source, const QString& message);
};
