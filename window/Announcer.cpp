#include "Announcer.h"

#include <QAccessible>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>
#endif

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
namespace {

// The name under which Qt's AT-SPI bridge keeps its connection to the
// accessibility bus. An event has to leave through that connection, from the
// path of one of the bridge's objects, for a screen reader to take it as
// this program's own.
const char* const BridgeConnection = "a11y";

QString PathOf(QAccessibleInterface* accessible)
{
    return QStringLiteral("/org/a11y/atspi/accessible/") +
           QString::number(QAccessible::uniqueId(accessible));
}

// ATSPI_LIVE_POLITE: after what the screen reader is saying, not over it.
constexpr int Polite = 1;

} // namespace
#endif

void Announcer::Announce(QWidget* source, const QString& message)
{
    if (!QAccessible::isActive()) {
        return;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Polite by default: after what the screen reader is saying. Qt's bridge
    // queues the event on the bus and returns at once.
    QAccessibleAnnouncementEvent event(source, message);
    QAccessible::updateAccessibility(&event);
#else
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(source);
    if (!accessible) {
        return;
    }
    QDBusMessage event = QDBusMessage::createSignal(PathOf(accessible),
                                                    QStringLiteral("org.a11y.atspi.Event.Object"),
                                                    QStringLiteral("Announcement"));
    // Every AT-SPI object event carries a kind, two numbers, a value and a
    // set of properties: here no kind, the politeness, the message.
    event.setArguments(
        {QString(), Polite, 0, QVariant::fromValue(QDBusVariant(message)), QVariantMap()});
    // Queued: send() returns at once, whatever the bus is doing.
    QDBusConnection(QString::fromLatin1(BridgeConnection)).send(event);
#endif
}
