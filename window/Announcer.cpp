#include "Announcer.h"

#include <QAccessible>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include <QApplication>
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

// An AT-SPI object event of `kind` with `detail` and `value`, queued on the
// bridge's connection: send() returns at once, whatever the bus is doing.
void SendEvent(QAccessibleInterface* accessible, const char* member, const QString& kind,
               int detail, const QVariant& value)
{
    QDBusMessage event = QDBusMessage::createSignal(PathOf(accessible),
                                                    QStringLiteral("org.a11y.atspi.Event.Object"),
                                                    QString::fromLatin1(member));
    // Every AT-SPI object event carries a kind, two numbers, a value and a
    // set of properties.
    event.setArguments({kind, detail, 0, value, QVariantMap()});
    QDBusConnection(QString::fromLatin1(BridgeConnection)).send(event);
}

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
    SendEvent(accessible, "Announcement", QString(), Polite,
              QVariant::fromValue(QDBusVariant(message)));

    // An Orca older than 45.2 (Debian 12 has 43) presents no announcement,
    // but it does say the new text that comes with a change of the focused
    // control's description. Qt 6.4's own such event carries the control
    // instead of its text (Orca 43 then logs "bad content sent to speak()"
    // and says nothing), so this one is sent by hand, from the control with
    // the focus, or the window when none has it.
    QWidget* focus = QApplication::focusWidget();
    QAccessibleInterface* focused =
        QAccessible::queryAccessibleInterface(focus ? focus : source->window());
    if (!focused) {
        return;
    }
    SendEvent(focused, "PropertyChange", QStringLiteral("accessible-description"), 0,
              QVariant::fromValue(QDBusVariant(message)));
#endif
}
