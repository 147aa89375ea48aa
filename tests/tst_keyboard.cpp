// The keys that stand in for the mouse: + and - (main keyboard and keypad),
// Page Up and Page Down change the base as a press on the lit arrow does,
// from whichever button has the focus; Delete and Backspace empty the rod of
// the focused bead button as a right press on it does; Down takes a bead off
// its rod as a press on the rod does, and Up adds one as a click on it does. Each key is checked
// against the mouse: two windows brought to the same state, one given the
// key and the other the mouse press, must then look and read the same.
#include "FormFixture.h"

#include <QSignalSpy>
#include <QWindow>

namespace {

const QColor Red = BeadColours::Units;
const QColor Blue = BeadColours::Tens;
const QColor Green = BeadColours::Hundreds;

// Everything a press can change that a person sees or a screen reader reads,
// but for the arrows' light (the mouse lights them on its way to them).
QString Seen(const FormFixture& f)
{
    return f.Seen() + " | focus " + FormFixture::Focus() + " | carry pictures " + f.ShownPictures();
}

// What the next refresh writes. Its tick is sent rather than waited for, as
// the storm does: the real interval is the interaction test's business.
QString Refreshed(const FormFixture& f)
{
    if (!f.Timer(1)->IsRunning()) {
        return QStringLiteral("no refresh");
    }
    Q_EMIT f.Timer(1)->tick();
    return f.Label("tri")->text() + " " + f.Label("Label4")->text() + " enabled " +
           f.EnabledButtons();
}

// A lit arrow pressed with the mouse, the pointer having crossed the base
// panel's margin to light it.
void PressArrow(const FormFixture& f, int image)
{
    QWidget* panel = f.Control("Panel1");
    QTest::mouseMove(f.form->windowHandle(), panel->mapTo(f.form.get(), QPoint(4, 4)));
    QTest::mouseClick(f.form->windowHandle(), Qt::LeftButton, {},
                      FormFixture::Centre(f.Image(image)));
}

// The rod under a bead button, pressed on its bottom slot.
void PressRod(const FormFixture& f, const QString& button)
{
    const int n = button.right(1).toInt();
    ImageBox* rod = f.Image(n);
    QTest::mouseClick(f.form->windowHandle(), Qt::LeftButton, {},
                      rod->mapTo(f.form.get(), FormFixture::SlotCentre(1)));
}

void RightPress(const FormFixture& f, QWidget* button)
{
    QTest::mousePress(f.form->windowHandle(), Qt::RightButton, {}, FormFixture::Centre(button));
    QTest::mouseRelease(f.form->windowHandle(), Qt::RightButton, {}, FormFixture::Centre(button));
}

// Brings a new window to the base (through the arrows, the arrows then put
// out again), the beads ("H,T,U") and the focus of a row.
void Prepare(const FormFixture& f, int base, const QString& beads, const QString& focus)
{
    for (int b = 10; b < base; ++b) {
        PressArrow(f, 8);
    }
    for (int b = 10; b > base; --b) {
        PressArrow(f, 10);
    }
    QTest::mouseMove(f.form->windowHandle(), QPoint(20, 300));

    const QStringList counts = beads.split(QLatin1Char(','));
    const std::pair<Rod, QColor> rods[] = {
        {Rod::Hundreds, Green}, {Rod::Tens, Blue}, {Rod::Units, Red}};
    AbacusState& a = f.form->Abacus;
    std::int32_t* count[] = {&a.HundredsCount, &a.TensCount, &a.UnitsCount};
    for (int i = 0; i < 3; ++i) {
        *count[i] = counts[i].toInt();
        for (int k = 1; k <= *count[i]; ++k) {
            f.form->DrawBead(rods[i].first, k, rods[i].second);
        }
    }

    if (focus == QLatin1String("window")) {
        // As after a carry from "u": the window has the focus, no button.
        QApplication::focusWidget()->clearFocus();
    } else {
        f.Control(focus.toLatin1().constData())->setFocus(Qt::TabFocusReason);
    }
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyActsAsTheMouse_data();
    void keyActsAsTheMouse();
    void heldKeyStepsOnce();
};

void TestKeyboard::keyActsAsTheMouse_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("beads");
    QTest::addColumn<QString>("focus");
    // "up", "down", a button to right-press, "rod:" a button's rod to press,
    // "click:" a button to click, or nothing.
    QTest::addColumn<QString>("mouse");

    struct Key
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Empty: a right press on the focused bead button; "rod:" a press
        // on its rod, "click:" a click on it.
        const char* mouse;
    };
    const Key keys[] = {
        {"+", Qt::Key_Plus, Qt::NoModifier, "up"},
        {"keypad +", Qt::Key_Plus, Qt::KeypadModifier, "up"},
        {"Page Up", Qt::Key_PageUp, Qt::NoModifier, "up"},
        {"-", Qt::Key_Minus, Qt::NoModifier, "down"},
        {"keypad -", Qt::Key_Minus, Qt::KeypadModifier, "down"},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, "down"},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, ""},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, ""},
        {"Down", Qt::Key_Down, Qt::NoModifier, "rod:"},
        {"Up", Qt::Key_Up, Qt::NoModifier, "click:"},
    };
    const std::pair<const char*, const char*> focuses[] = {{"Button1", "u"},
                                                           {"Button2", "da"},
                                                           {"Button3", "h"},
                                                           {"Button4", "RESET"},
                                                           {"window", "no button"}};

    // VELBO_KEYBOARD_BASE keeps one base's rows, so that ctest can run the
    // three bases side by side.
    const int onlyBase = qEnvironmentVariableIntValue("VELBO_KEYBOARD_BASE");
    for (const int base : {2, 10, 16}) {
        if (onlyBase != 0 && base != onlyBase)
            continue;
        for (const auto& [focus, name] : focuses) {
            // Beads on every rod the row's keys can empty. In base 2 one rod
            // has to stay empty, or the refresh would grey all three buttons.
            QString beads = QStringLiteral("2,1,3");
            if (base == 2) {
                beads = qstrcmp(focus, "Button3") == 0 ? QStringLiteral("1,0,1")
                                                       : QStringLiteral("0,1,1");
            }
            for (const Key& key : keys) {
                QString mouse = QString::fromLatin1(key.mouse);
                const bool bead =
                    QByteArray(focus).startsWith("Button") && qstrcmp(focus, "Button4") != 0;
                if (mouse.isEmpty() && bead) {
                    mouse = QString::fromLatin1(focus);
                } else if (mouse.endsWith(QLatin1Char(':'))) {
                    // On RESET the arrows keep moving the focus, as Qt's
                    // buttons do, which no press of the mouse does.
                    if (qstrcmp(focus, "Button4") == 0) {
                        continue;
                    }
                    mouse = bead ? mouse + QString::fromLatin1(focus) : QString();
                }
                QTest::addRow("base %d, %s focused: %s", base, name, key.name)
                    << int(key.key) << int(key.modifiers) << base << beads
                    << QString::fromLatin1(focus) << mouse;
            }
        }
    }
}

void TestKeyboard::keyActsAsTheMouse()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, base);
    QFETCH(QString, beads);
    QFETCH(QString, focus);
    QFETCH(QString, mouse);

    QString byMouse;
    QString refreshedByMouse;
    // Up in base 2 carries, and the carry sound is not found beside the
    // test: each way must report it the same.
    QStringList boxesByMouse;
    {
        FormFixture f;
        QVERIFY(f.ok);
        BoxAnswerer boxes;
        Prepare(f, base, beads, focus);
        QCOMPARE(FormFixture::Focus(), focus);
        if (mouse == QLatin1String("up") || mouse == QLatin1String("down")) {
            PressArrow(f, mouse == QLatin1String("up") ? 8 : 10);
        } else if (mouse.startsWith(QLatin1String("rod:"))) {
            PressRod(f, mouse.mid(4));
        } else if (mouse.startsWith(QLatin1String("click:"))) {
            QTest::mouseClick(f.form->windowHandle(), Qt::LeftButton, {},
                              FormFixture::Centre(f.Control(mouse.mid(6).toLatin1().constData())));
        } else if (!mouse.isEmpty()) {
            RightPress(f, f.Control(mouse.toLatin1().constData()));
        }
        // The carry sound's box, if any, has come and gone, and the window
        // is active again.
        QVERIFY(f.SoundAnswered());
        QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
        byMouse = Seen(f);
        refreshedByMouse = Refreshed(f);
        boxesByMouse = boxes.texts;
    }

    FormFixture f;
    QVERIFY(f.ok);
    BoxAnswerer boxes;
    Prepare(f, base, beads, focus);
    QCOMPARE(f.EnabledButtons(), QStringLiteral("111"));
    QTest::keyClick(f.form->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(f.SoundAnswered());
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    QCOMPARE(Seen(f), byMouse);
    QCOMPARE(Refreshed(f), refreshedByMouse);
    QCOMPARE(boxes.texts, boxesByMouse);
    // The key presses the arrow without lighting it.
    QVERIFY(!f.Image(8)->isVisible());
    QVERIFY(!f.Image(10)->isVisible());
}

void TestKeyboard::heldKeyStepsOnce()
{
    FormFixture f;
    QVERIFY(f.ok);
    QWindow* window = f.form->windowHandle();
    // A key held down: one press, then the keyboard's repeats.
    QTest::simulateEvent(window, true, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"), false);
    for (int i = 0; i < 5; ++i) {
        QTest::simulateEvent(window, true, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"), true);
    }
    QTest::simulateEvent(window, false, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"), false);
    QCOMPARE(f.form->Abacus.Base, 11);
    QCOMPARE(f.Label("Label2")->text(), QStringLiteral("11"));
    // The next press is a new one.
    QTest::keyClick(window, Qt::Key_Plus);
    QCOMPARE(f.form->Abacus.Base, 12);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
