// Tells a screen reader of a change away from the focus, which it would not
// present by itself: a label that nobody has focused may change its text
// without a word being said. The message goes out on the accessibility bus
// as AT-SPI's "announcement" event, which Orca speaks (from its version
// 45.2); Qt 6.8 sends the same event for a QAccessibleAnnouncementEvent, but
// Qt 6.4 has no such call, so the event is sent here as Qt would send it.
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
