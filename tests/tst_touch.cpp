// A classroom's touch screen, interactive whiteboard or pen tablet on the
// shown window. Touches go through Qt's own touch pipeline (the window
// system's touch events, of which Qt makes the mouse events that the window
// receives, as it does for a real touch screen); the pen's events go in as a
// tablet's do from the window system, and Qt makes the mouse's of those the
// window does not take. After each script: the state, the pictures (beads,
// carry pictures, lit arrows, the level bar's place), the enabled buttons
// and the focus, and the number after the next refresh.
#include "FormFixture.h"
#include "ScriptRunner.h"
#include "TouchScreen.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QStyleHints>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

namespace {

// Short enough for quick tests, long enough that no tap of a script comes
// near it.
constexpr int HoldInterval = 400;

QPointingDevice* Pen()
{
    static QPointingDevice* device = [] {
        auto* pen = new QPointingDevice(
            QStringLiteral("classroom pen"), 4242, QInputDevice::DeviceType::Stylus,
            QPointingDevice::PointerType::Pen,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                QInputDevice::Capability::Hover,
            1, 2, QString(), QPointingDeviceUniqueId::fromNumericId(1), qApp);
        QWindowSystemInterface::registerInputDevice(pen);
        return pen;
    }();
    return device;
}

// "lit", "dark", or what else the two highlighted arrows show.
QString Arrows(const FormFixture& f)
{
    const bool up = f.Image(8)->isVisible();
    const bool down = f.Image(10)->isVisible();
    if (up && down) {
        return QStringLiteral("lit");
    }
    if (!up && !down) {
        return QStringLiteral("dark");
    }
    return up ? QStringLiteral("up only") : QStringLiteral("down only");
}

// A finger, a pen and a mouse on the window, each through the window system.
class Hands : public ScriptRunner
{
public:
    using ScriptRunner::ScriptRunner;

    void Touch(QPoint p) { QTest::touchEvent(window_, TouchScreen()).press(0, p, window_); }
    void Lift(QPoint p) { QTest::touchEvent(window_, TouchScreen()).release(0, p, window_); }
    void Tap(QPoint p)
    {
        Touch(p);
        Lift(p);
    }
    void DoubleTap(QPoint p)
    {
        Tap(p);
        Tap(p + QPoint(1, 1));
    }
    // The finger stays down, trembling a little as a finger does, until the
    // hold has done what it does (a bead button's) or twice the hold's time.
    void Hold(QWidget* w)
    {
        const QPoint p = At(w);
        // Only a bead button takes a hold (RESET has nothing connected to
        // it, and a spy would be something), and a greyed one takes no touch.
        auto* button = qobject_cast<PlaceButton*>(w);
        std::unique_ptr<QSignalSpy> held;
        if (button && button != f_.Button(4) && button->isEnabled()) {
            held = std::make_unique<QSignalSpy>(button, &PlaceButton::pressAndHold);
        }
        Touch(p);
        QTest::qWait(HoldInterval / 2);
        QTest::touchEvent(window_, TouchScreen()).move(0, p + QPoint(1, 0), window_);
        if (held) {
            QVERIFY(held->wait(HoldInterval * 5));
        } else {
            QTest::qWait(HoldInterval * 2);
        }
        QTest::touchEvent(window_, TouchScreen()).move(0, p + QPoint(2, 1), window_);
        Lift(p + QPoint(2, 1));
    }

    // The pen: hovering (where it reports it), pressed with its tip or with
    // its barrel button, lifted.
    void PenAt(QPoint p, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QWindowSystemInterface::handleTabletEvent(window_, Pen(), p, window_->mapToGlobal(p),
                                                  buttons, buttons ? 0.6 : 0.0, 0, 0, 0, 0, 0);
        QWindowSystemInterface::flushWindowSystemEvents();
    }
    void PenTap(QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        PenAt(p);
        PenAt(p, button);
        PenAt(p);
    }

    void MouseMove(QPoint p) { QTest::mouseMove(window_, p); }
    void MouseClick(QPoint p) { QTest::mouseClick(window_, Qt::LeftButton, {}, p); }

private:
    // Where an action's name points: a bead button or RESET, an arrow (its
    // middle, wherever the lit or the plain one lies on top; "tip": the plain
    // up arrow's tip, which the lit one does not cover), the panel's bare
    // margin, the base label, a rod, the window's bare background.
    QPoint Place(const QString& name) const
    {
        static const QHash<QString, int> buttons = {{"u", 1}, {"da", 2}, {"h", 3}, {"reset", 4}};
        if (buttons.contains(name)) {
            return At(f_.Button(buttons[name]));
        }
        if (name == QLatin1String("up")) {
            return At(f_.Image(7), QPoint(28, 40));
        }
        if (name == QLatin1String("down")) {
            return At(f_.Image(9), QPoint(24, 35));
        }
        if (name == QLatin1String("tip")) {
            return At(f_.Image(7), QPoint(24, 3));
        }
        if (name == QLatin1String("margin")) {
            return At(f_.Control("Panel1"), QPoint(4, 4));
        }
        if (name == QLatin1String("label")) {
            return At(f_.Label("Label2"));
        }
        if (name == QLatin1String("rod")) {
            return At(f_.Image(1));
        }
        // A rod's bottom slot, below the level bar in every base.
        static const QHash<QString, int> rods = {{"urod", 1}, {"darod", 2}, {"hrod", 3}};
        if (rods.contains(name)) {
            return At(f_.Image(rods[name]), FormFixture::SlotCentre(1));
        }
        if (name == QLatin1String("bg")) {
            return {20, 300};
        }
        return {-1, -1};
    }

    QWidget* Under(QPoint p) const { return f_.form->childAt(p); }

    void Do(const QString& action) override
    {
        const int dash = action.indexOf(QLatin1Char('-'));
        const QString verb = dash > 0 ? action.left(dash) : QStringLiteral("tap");
        const QString where = dash > 0 ? action.mid(dash + 1) : action;
        const QPoint p = Place(where);
        QVERIFY2(p.x() >= 0, qPrintable("unknown place in " + action));
        if (verb == QLatin1String("tap")) {
            Tap(p);
        } else if (verb == QLatin1String("dtap")) {
            DoubleTap(p);
        } else if (verb == QLatin1String("hold")) {
            Hold(Under(p));
        } else if (verb == QLatin1String("mouse")) {
            MouseMove(p);
        } else if (verb == QLatin1String("click")) {
            MouseClick(p);
        } else if (verb == QLatin1String("hover")) {
            PenAt(p);
        } else if (verb == QLatin1String("pen")) {
            PenTap(p);
        } else if (verb == QLatin1String("pendtap")) {
            PenTap(p);
            PenTap(p);
        } else if (verb == QLatin1String("penhold")) {
            PenAt(p);
            PenAt(p, Qt::LeftButton);
            QTest::qWait(HoldInterval * 2);
            PenAt(p);
        } else if (verb == QLatin1String("barrel")) {
            PenTap(p, Qt::RightButton);
        } else {
            QFAIL(qPrintable("unknown action " + action));
        }
    }
};

} // namespace

class TestTouch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void gestures_data();
    void gestures();
    void pen_data();
    void pen();
    void holdTakesQtsInterval_data();
    void holdTakesQtsInterval();

private:
    void AddColumns();
    void CheckAfter(const QString& script);
};

void TestTouch::initTestCase()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral("sounds/Slapper1.wav")),
             "run from the build folder, beside the carry sound");
    // As Qt's X11 platform does once the X server offers XInput 2 (as every
    // X server Debian has does): the pen's events come alone, and Qt makes
    // the mouse's of those the window does not take. The offscreen platform
    // leaves this to the window system, which has none.
    QWindowSystemInterfacePrivate::TabletEvent::setPlatformSynthesizesMouse(false);
    QVERIFY(qApp->testAttribute(Qt::AA_SynthesizeMouseForUnhandledTouchEvents));
    QVERIFY(qApp->testAttribute(Qt::AA_SynthesizeMouseForUnhandledTabletEvents));
}

void TestTouch::init()
{
    QGuiApplication::styleHints()->setMousePressAndHoldInterval(HoldInterval);
}

void TestTouch::AddColumns()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("arrows");   // right after the script
    QTest::addColumn<QString>("pictures"); // carry pictures shown right after the script
    QTest::addColumn<QString>("enabled");  // "u", "da", "h" right after the script
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("rods");   // beads shown, hundreds,tens,units
    QTest::addColumn<QString>("number"); // after the next refresh
    QTest::addColumn<QString>("value");
}

void TestTouch::gestures_data()
{
    AddColumns();
    // Actions: "u", "da", "h", "reset", "up", "down", "tip", "margin",
    // "label", "rod", "bg" tap there; "dtap-" taps twice, "hold-" holds the
    // finger down; "mouse-" moves the mouse there and "click-" clicks it;
    // "release" waits for the carry release, "tick" for the next refresh.

    // clang-format off
    QTest::newRow("base 10: a tap on u is one bead")
        << "u" << 10 << "dark" << "" << "111" << "Button1" << "0,0,1" << "001" << "1";
    QTest::newRow("base 10: the tenth tap on u carries, u greyed")
        << "10*u" << 10 << "dark" << "4" << "011" << "window" << "0,1,0" << "010" << "10";
    QTest::newRow("base 10: the release gives u back with the focus")
        << "10*u release" << 10 << "dark" << "" << "111" << "Button1" << "0,1,0" << "010" << "10";
    QTest::newRow("base 10: a tap on the greyed u adds nothing")
        << "10*u u" << 10 << "dark" << "4" << "011" << "window" << "0,1,0" << "010" << "10";
    QTest::newRow("base 10: a double tap on da is two beads")
        << "dtap-da" << 10 << "dark" << "" << "111" << "Button2" << "0,2,0" << "020" << "20";
    QTest::newRow("base 10: double taps on da carry into the hundreds")
        << "5*dtap-da" << 10 << "dark" << "5" << "111" << "Button2" << "1,0,0" << "100" << "100";
    QTest::newRow("base 10: a double tap on u is two beads")
        << "dtap-u" << 10 << "dark" << "" << "111" << "Button1" << "0,0,2" << "002" << "2";
    QTest::newRow("base 10: a tap on h, the ninth greys it")
        << "9*h" << 10 << "dark" << "" << "110" << "window" << "9,0,0" << "900" << "900";
    QTest::newRow("base 10: a hold on da empties the tens, adds no bead, leaves the focus")
        << "2*h 3*da u hold-da" << 10 << "dark" << "" << "111" << "Button1" << "2,0,1" << "201" << "201";
    QTest::newRow("base 10: a hold on u empties only the units")
        << "2*h 3*da 4*u hold-u" << 10 << "dark" << "" << "111" << "Button1" << "2,3,0" << "230" << "230";
    QTest::newRow("base 10: a hold on h empties the hundreds")
        << "2*h da hold-h" << 10 << "dark" << "" << "111" << "Button2" << "0,1,0" << "010" << "10";
    QTest::newRow("base 10: a hold on the greyed h does nothing")
        << "9*h hold-h" << 10 << "dark" << "" << "110" << "window" << "9,0,0" << "900" << "900";
    QTest::newRow("base 10: a tap on RESET empties the rods, gives the buttons back")
        << "9*h 3*da 4*u reset" << 10 << "dark" << "" << "111" << "Button4" << "0,0,0" << "000" << "0";
    QTest::newRow("base 10: a long touch on RESET is a tap")
        << "3*da hold-reset" << 10 << "dark" << "" << "111" << "Button4" << "0,0,0" << "000" << "0";
    QTest::newRow("a tap on the dark up arrow lights it and moves the base")
        << "2*u up" << 11 << "lit" << "" << "111" << "Button1" << "0,0,2" << "002" << "2";
    QTest::newRow("a tap on the lit up arrow moves the base")
        << "margin up" << 11 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("a tap on the dark up arrow's tip moves the base")
        << "tip" << 11 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("a tap on the lit up arrow's tip moves the base")
        << "margin tip" << 11 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("a tap on the dark down arrow moves the base")
        << "down" << 9 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("a double tap on the down arrow is two steps")
        << "dtap-down" << 8 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("a double tap on the lit up arrow is two steps")
        << "margin dtap-up" << 12 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("a hold on the up arrow is one step")
        << "hold-up" << 11 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("a tap on the panel's margin lights the arrows")
        << "margin" << 10 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("a tap on the base label lights the arrows")
        << "label" << 10 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("a tap on a rod leaves them lit")
        << "margin rod" << 10 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("a tap on a button leaves them lit")
        << "margin u" << 10 << "lit" << "" << "111" << "Button1" << "0,0,1" << "001" << "1";
    QTest::newRow("a tap on the bare background puts them out")
        << "margin bg" << 10 << "dark" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("base 16: taps up to it, then no further")
        << "8*up" << 16 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("base 3: the third tap on u carries")
        << "7*down 3*u" << 3 << "lit" << "4" << "011" << "window" << "0,1,0" << "010" << "3";
    QTest::newRow("base 3: a double tap and a tap on da carry")
        << "7*down dtap-da da" << 3 << "lit" << "5" << "111" << "Button2" << "1,0,0" << "100" << "9";
    QTest::newRow("base 3: a hold on u empties it")
        << "7*down 2*u da hold-u" << 3 << "lit" << "" << "111" << "Button2" << "0,1,0" << "010" << "3";
    QTest::newRow("base 3: a full abacus greys the buttons, a tap adds nothing")
        << "7*down 2*h 2*da 2*u tick u hold-da" << 3 << "lit" << "" << "000" << "window" << "2,2,2" << "222" << "26";
    QTest::newRow("base 3: RESET keeps the base")
        << "7*down 2*h 2*u reset" << 3 << "lit" << "" << "111" << "Button4" << "0,0,0" << "000" << "0";
    // The mouse after touches: its highlight is as sticky as ever, and the
    // dark arrow still takes no click.
    QTest::newRow("mouse after touches: leaving onto controls keeps the arrows lit")
        << "up mouse-rod mouse-label mouse-u mouse-rod" << 11 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("mouse after touches: the background puts them out")
        << "up mouse-rod mouse-bg" << 11 << "dark" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("mouse after touches: the dark arrow takes no click")
        << "up bg mouse-up click-up click-tip mouse-label" << 11 << "dark" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    // A finger on a rod takes its top bead away, borrowing when it is empty.
    QTest::newRow("base 10: a tap on the units rod takes a bead")
        << "3*u urod" << 10 << "dark" << "" << "111" << "Button1" << "0,0,2" << "002" << "2";
    QTest::newRow("base 10: a double tap on a rod takes two")
        << "3*da dtap-darod" << 10 << "dark" << "" << "111" << "Button2" << "0,1,0" << "010" << "10";
    QTest::newRow("base 10: a hold on a rod takes one")
        << "3*u hold-urod" << 10 << "dark" << "" << "111" << "Button1" << "0,0,2" << "002" << "2";
    QTest::newRow("base 10: a tap on the empty units borrows through the tens")
        << "h urod" << 10 << "dark" << "6" << "111" << "Button3" << "0,9,9" << "099" << "99";
    QTest::newRow("base 10: a tap on an empty abacus does nothing")
        << "urod darod hrod" << 10 << "dark" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("base 10: Ctrl+Z after a tap on a rod")
        << "3*u urod undo" << 10 << "dark" << "" << "111" << "Button1" << "0,0,3" << "003" << "3";
    QTest::newRow("base 3: a tap on the empty tens borrows from the hundreds")
        << "7*down h darod" << 3 << "lit" << "6" << "111" << "Button3" << "0,2,0" << "020" << "6";
    QTest::newRow("mouse after touches: across the margin, then a click")
        << "up bg mouse-margin click-up" << 12 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    // clang-format on
}

void TestTouch::gestures()
{
    QFETCH(QString, script);
    CheckAfter(script);
}

void TestTouch::pen_data()
{
    AddColumns();
    // "hover-" holds the pen just above the screen there, "pen-" taps with
    // its tip, "pendtap-" twice, "penhold-" holds the tip down, "barrel-"
    // taps with the barrel button held (the pen's right button).

    // clang-format off
    QTest::newRow("pen hovering over the margin lights the arrows")
        << "hover-margin" << 10 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("pen hovering from the background onto the arrow: dark")
        << "hover-bg hover-up" << 10 << "dark" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("pen on the dark arrow does nothing, as the mouse")
        << "hover-bg pen-up" << 10 << "dark" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("pen across the margin, then on the arrow")
        << "hover-margin pen-up" << 11 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("pen twice on the lit down arrow: two steps")
        << "hover-margin pendtap-down" << 8 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("pen leaving onto a rod keeps them lit")
        << "hover-margin hover-rod pen-rod" << 10 << "lit" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("pen over the background puts them out")
        << "hover-margin hover-bg" << 10 << "dark" << "" << "111" << "Button1" << "0,0,0" << "000" << "0";
    QTest::newRow("pen on u, then held on u: two beads")
        << "pen-u penhold-u" << 10 << "dark" << "" << "111" << "Button1" << "0,0,2" << "002" << "2";
    QTest::newRow("pen's barrel button on da empties it")
        << "3*pen-da pen-u barrel-da" << 10 << "dark" << "" << "111" << "Button1" << "0,0,1" << "001" << "1";
    QTest::newRow("base 2: pen, the second u carries")
        << "hover-margin 8*pen-down pen-u pen-u" << 2 << "lit" << "4" << "011" << "window" << "0,1,0" << "010" << "2";
    QTest::newRow("pen's tip on a rod takes a bead")
        << "3*pen-u pen-urod" << 10 << "dark" << "" << "111" << "Button1" << "0,0,2" << "002" << "2";
    QTest::newRow("pen's barrel button on a rod does nothing")
        << "3*pen-u barrel-urod" << 10 << "dark" << "" << "111" << "Button1" << "0,0,3" << "003" << "3";
    QTest::newRow("base 2: pen's tip on the empty units borrows, 011")
        << "hover-margin 8*pen-down 2*pen-da pen-urod" << 2 << "lit" << "56" << "111" << "Button2" << "0,1,1" << "011" << "3";
    QTest::newRow("pen on RESET")
        << "3*pen-h pen-reset" << 10 << "dark" << "" << "111" << "Button4" << "0,0,0" << "000" << "0";
    // clang-format on
}

void TestTouch::pen()
{
    QFETCH(QString, script);
    CheckAfter(script);
}

void TestTouch::CheckAfter(const QString& script)
{
    QFETCH(int, base);

    FormFixture f;
    QVERIFY(f.ok);
    BoxAnswerer boxes;
    Hands hands(f);
    hands.Run(script);
    if (QTest::currentTestFailed()) {
        return;
    }

    QCOMPARE(f.form->Abacus.Base, base);
    QTEST(Arrows(f), "arrows");
    QTEST(f.ShownPictures(), "pictures");
    QTEST(f.EnabledButtons(), "enabled");
    QTEST(FormFixture::Focus(), "focus");
    QTEST(f.RodsShown(), "rods");
    // The base as the panel, the label and the level marks show it.
    QCOMPARE(f.Label("Label2")->text(), QString::number(base));
    QCOMPARE(f.Label("Label3")->text(), QStringLiteral("Numero in base %1").arg(base));
    QCOMPARE(f.Control("Shape1")->y(), 176 + 35 * (10 - base));
    for (int n : {4, 5, 6}) {
        QCOMPARE(f.Image(n)->y(), 200 + 35 * (10 - base));
    }
    const QStringList names = base == 10 ? QStringList{"u", "da", "h"} : QStringList{"", "", ""};
    for (int n = 1; n <= 3; ++n) {
        QCOMPARE(f.Button(n)->text(), names[n - 1]);
        QVERIFY(!f.Button(n)->isDown());
    }

    QVERIFY(QSignalSpy(f.Timer(1), &FormTimer::tick).wait(2000));
    QTEST(f.Label("tri")->text(), "number");
    QTEST(f.Label("Label4")->text(), "value");
    QCOMPARE(boxes.texts, QStringList());
}

void TestTouch::holdTakesQtsInterval_data()
{
    QTest::addColumn<int>("interval"); // Qt's press-and-hold time
    QTest::addColumn<int>("down");     // how long the finger stays on "u"
    QTest::addColumn<QString>("rods");

    QTest::newRow("held past the time: emptied, no bead") << 200 << 600 << "0,0,0";
    QTest::newRow("lifted before the time: one bead more") << 2000 << 600 << "0,0,3";
}

void TestTouch::holdTakesQtsInterval()
{
    QFETCH(int, interval);
    QFETCH(int, down);

    QGuiApplication::styleHints()->setMousePressAndHoldInterval(interval);
    FormFixture f;
    QVERIFY(f.ok);
    Hands hands(f);
    hands.Run("2*u");
    QElapsedTimer since;
    qint64 heldAfter = -1;
    QObject::connect(f.Button(1), &PlaceButton::pressAndHold, f.form.get(),
                     [&] { heldAfter = since.elapsed(); });
    const QPoint p = hands.At(f.Button(1));
    // From before the touch, which starts the hold's timer: a loaded machine
    // may take a while to hand the touch over.
    since.start();
    hands.Touch(p);
    QTest::qWait(down);
    hands.Lift(p);
    QTEST(f.RodsShown(), "rods");
    if (heldAfter >= 0) {
        // Not before the time (a coarse timer may come 5 % early).
        QVERIFY2(heldAfter >= interval * 95 / 100, qPrintable(QString::number(heldAfter)));
    }
}

QTEST_MAIN(TestTouch)
#include "tst_touch.moc"
