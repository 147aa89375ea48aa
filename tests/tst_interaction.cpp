// The behaviour as a user meets it: real mouse and key events sent to the
// shown window, the timers really running, and what the window then shows
// (labels after a refresh, beads on the rods, pictures, enabled buttons and
// the focus). The sound file is found in the working directory, as beside
// the built program; one test takes it away.
#include "FormFixture.h"
#include "NumberRules.h"
#include "ScriptRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <array>

#include <cerrno>
#include <cstring>

namespace {

// Drives the window the way a person does, through the window system.
class User : public ScriptRunner
{
public:
    using ScriptRunner::ScriptRunner;

    void Click(QWidget* w) { QTest::mouseClick(window_, Qt::LeftButton, {}, At(w)); }
    void Press(QWidget* w, Qt::MouseButton button)
    {
        QTest::mousePress(window_, button, {}, At(w));
        QTest::mouseRelease(window_, button, {}, At(w));
    }
    void DoubleClick(QWidget* w) { QTest::mouseDClick(window_, Qt::LeftButton, {}, At(w)); }
    void Move(QPoint p) { QTest::mouseMove(window_, p); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window_, key, modifiers);
    }

    // Crosses the base panel's bare margin, which lights the arrows.
    void LightArrows() { Move(At(f_.Control("Panel1"), QPoint(4, 4))); }
    // A bare spot of the window's background, away from every control.
    QPoint Background() const { return {20, 300}; }

protected:
    // "-u", "-da", "-h": a left press on that rod's surface, on its bottom
    // slot (never under the level bar), or with "^" near its top; "r-" and
    // "d-" press the right button or double-click there; "-4", "-5", "-6"
    // press a carry picture. False for any other action.
    bool OnRod(const QString& action)
    {
        static const QHash<QString, int> rods = {{"u", 1}, {"da", 2}, {"h", 3}};
        const int dash = action.indexOf(QLatin1Char('-'));
        if (dash < 0 || dash > 1) {
            return false;
        }
        const QString verb = action.left(dash);
        QString where = action.mid(dash + 1);
        const bool top = where.endsWith(QLatin1Char('^'));
        where.chop(top ? 1 : 0);
        QWidget* image = nullptr;
        QPoint local;
        if (rods.contains(where)) {
            image = f_.Image(rods[where]);
            local = top ? QPoint(32, 2) : FormFixture::SlotCentre(1);
        } else if (where == "4" || where == "5" || where == "6") {
            image = f_.Image(where.toInt());
            if (!image->isVisible()) {
                QTest::qFail(qPrintable(action + " is not shown"), __FILE__, __LINE__);
                return true;
            }
            local = image->rect().center();
        } else {
            return false;
        }
        const QPoint p = At(image, local);
        if (verb == "r") {
            QTest::mousePress(window_, Qt::RightButton, {}, p);
            QTest::mouseRelease(window_, Qt::RightButton, {}, p);
        } else if (verb == "d") {
            QTest::mouseDClick(window_, Qt::LeftButton, {}, p);
        } else {
            QTest::mouseClick(window_, Qt::LeftButton, {}, p);
        }
        return true;
    }

    void Do(const QString& action) override
    {
        static const QHash<QString, int> buttons = {{"u", 1}, {"da", 2}, {"h", 3}, {"reset", 4}};
        static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
            {"kdown", {Qt::Key_Down, Qt::NoModifier}},
            {"kup", {Qt::Key_Up, Qt::NoModifier}},
            {"kplus", {Qt::Key_Plus, Qt::NoModifier}},
            {"kminus", {Qt::Key_Minus, Qt::NoModifier}},
            {"kdel", {Qt::Key_Delete, Qt::NoModifier}},
            {"redo", {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}},
            {"redoy", {Qt::Key_Y, Qt::ControlModifier}}};
        if (OnRod(action)) {
            return;
        }
        if (keys.contains(action)) {
            Key(keys[action].first, keys[action].second);
        } else if (buttons.contains(action)) {
            Click(f_.Button(buttons[action]));
        } else if (action.startsWith('r') && buttons.contains(action.mid(1))) {
            Press(f_.Button(buttons[action.mid(1)]), Qt::RightButton);
        } else if (action.startsWith('m') && buttons.contains(action.mid(1))) {
            Press(f_.Button(buttons[action.mid(1)]), Qt::MiddleButton);
        } else if (action == "up" || action == "down") {
            LightArrows();
            Click(f_.Image(action == "up" ? 8 : 10));
        } else if (action == "space") {
            Key(Qt::Key_Space);
        } else if (action == "enter") {
            Key(Qt::Key_Return);
        } else if (action == "tab") {
            Key(Qt::Key_Tab);
        } else if (action == "sent-release") {
            // The release's tick sent at once, for steps that only lead up to
            // what a row is about.
            QVERIFY(f_.Timer(2)->IsRunning());
            Q_EMIT f_.Timer(2)->tick();
        } else {
            QFAIL(qPrintable("unknown action " + action));
        }
    }
};

} // namespace

class TestInteraction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void scripts_data();
    void scripts();
    void releaseComesOnceAfterFirstCarry();
    void releaseReenablesFullGreyedU();
    void baseSelector_data();
    void baseSelector();
    void arrowsReactOnlyAfterCrossingTheMargin();
    void everyArrowPressCounts();
    void carryWithoutSoundKeepsItsBead();
    void takeAway_data();
    void takeAway();
    void borrowAsksForTheCarrySound_data();
    void borrowAsksForTheCarrySound();
    void undoRedo_data();
    void undoRedo();
    void undoEndsACarry();
    void newChangeDropsTheRedo();
    void noChangeIsNoStep();
    void undoKeepsItsSteps();
};

void TestInteraction::initTestCase()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral("sounds/Slapper1.wav")),
             "run from the build folder, beside the carry sound");
}

void TestInteraction::scripts_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("pictures"); // carry pictures shown right after the script
    QTest::addColumn<QString>("enabled");  // "u", "da", "h" right after the script
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("number"); // after the next refresh
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("rods"); // beads shown, hundreds,tens,units

    // Enough units carries to bring the tens to 9, each given back by its
    // release (sent, not waited for: the rows with "release" wait for the
    // real one).
    const QString nineTens = QStringLiteral("10*u sent-release ").repeated(9);

    // clang-format off
    QTest::newRow("base 10: nine u")
        << "9*u" << "" << "111" << "Button1" << "009" << "9" << "0,0,9";
    QTest::newRow("base 10: the tenth u carries")
        << "10*u" << "4" << "011" << "window" << "010" << "10" << "0,1,0";
    QTest::newRow("base 10: the release gives u back with the focus")
        << "10*u release" << "" << "111" << "Button1" << "010" << "10" << "0,1,0";
    QTest::newRow("base 10: Space after the release clicks u")
        << "10*u release space" << "" << "111" << "Button1" << "011" << "11" << "0,1,1";
    QTest::newRow("base 2: the fourth u carries twice")
        << "8*down u u release u u" << "45" << "011" << "window" << "100" << "4" << "1,0,0";
    QTest::newRow("a da carry paints and wipes its bead in one click")
        << "10*da" << "5" << "111" << "Button2" << "100" << "100" << "1,0,0";
    QTest::newRow("a da carry ends with u focused")
        << "10*da release" << "" << "111" << "Button1" << "100" << "100" << "1,0,0";
    QTest::newRow("h is greyed by its ninth click")
        << "9*h" << "" << "110" << "window" << "900" << "900" << "9,0,0";
    QTest::newRow("da greys da and h at hundreds and tens 9")
        << "8*h 10*da 9*da" << "5" << "100" << "window" << "990" << "990" << "9,9,0";
    QTest::newRow("units 5, base lowered to 3, one u")
        << "5*u 7*down u" << "4" << "011" << "window" << "010" << "3" << "0,1,0";
    QTest::newRow("base lowered below the tens: u carries into the hundreds too")
        << "5*da 7*down u" << "5" << "011" << "window" << "101" << "10" << "1,0,1";
    QTest::newRow("hundreds 9 by carries, then h: A90")
        << "8*h 10*da " + nineTens + "h" << "" << "110" << "window" << "A90" << "1090" << "10,9,0";
    QTest::newRow("999, then u before the next refresh: A00")
        << "8*h 10*da " + nineTens + "tick 10*u" << "45" << "011" << "window" << "A00" << "1000" << "10,0,0";
    QTest::newRow("right press empties its rod")
        << "4*da rda" << "" << "111" << "Button2" << "000" << "0" << "0,0,0";
    QTest::newRow("right press empties only its own rod")
        << "2*h 3*da 4*u ru" << "" << "111" << "Button1" << "230" << "230" << "2,3,0";
    QTest::newRow("middle press does nothing")
        << "4*da mda" << "" << "111" << "Button2" << "040" << "40" << "0,4,0";
    QTest::newRow("right press on a greyed button does nothing")
        << "9*h rh" << "" << "110" << "window" << "900" << "900" << "9,0,0";
    QTest::newRow("Tab then Enter clicks da")
        << "tab enter" << "" << "111" << "Button2" << "010" << "10" << "0,1,0";
    QTest::newRow("RESET empties the rods and gives the buttons back")
        << "9*h 3*da 4*u reset" << "" << "111" << "Button4" << "000" << "0" << "0,0,0";
    QTest::newRow("RESET leaves a showing carry picture")
        << "10*u reset" << "4" << "111" << "Button4" << "000" << "0" << "0,0,0";
    // clang-format on
}

void TestInteraction::scripts()
{
    QFETCH(QString, script);

    FormFixture f;
    QVERIFY(f.ok);
    BoxAnswerer boxes;
    User user(f);
    user.Run(script);
    if (QTest::currentTestFailed()) {
        return;
    }

    QTEST(f.ShownPictures(), "pictures");
    QTEST(f.EnabledButtons(), "enabled");
    QTEST(FormFixture::Focus(), "focus");
    QTEST(f.RodsShown(), "rods");

    QVERIFY(QSignalSpy(f.Timer(1), &FormTimer::tick).wait(2000));
    QTEST(f.Label("tri")->text(), "number");
    QTEST(f.Label("Label4")->text(), "value");
    QCOMPARE(f.Label("Label3")->text(), "Numero in base " + f.Control<TextLabel>("Label2")->text());

    // A pending release always ends with the pictures gone and u back.
    if (f.Timer(2)->IsRunning()) {
        QVERIFY(QSignalSpy(f.Timer(2), &FormTimer::tick).wait(2000));
    }
    QVERIFY(!f.Image(4)->isVisible());
    QVERIFY(!f.Image(5)->isVisible());
    QCOMPARE(boxes.texts, QStringList());
}

void TestInteraction::releaseComesOnceAfterFirstCarry()
{
    FormFixture f;
    QVERIFY(f.ok);
    User user(f);
    QSignalSpy releases(f.Timer(2), &FormTimer::tick);

    user.Run("8*down u");
    QElapsedTimer sinceFirstCarry;
    user.Run("u");
    sinceFirstCarry.start();
    QVERIFY(f.Image(4)->isVisible());
    QTest::qWait(300);
    // A second carry, by "da" this time, while the release is pending.
    user.Run("da");
    QVERIFY(f.Image(5)->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!f.Image(5)->isVisible(), 2000);
    QVERIFY2(sinceFirstCarry.elapsed() < 750,
             qPrintable(QString::number(sinceFirstCarry.elapsed())));
    QCOMPARE(releases.count(), 1);
    QTest::qWait(700);
    QCOMPARE(releases.count(), 1);
    QVERIFY(!f.Timer(2)->IsRunning());
}

void TestInteraction::releaseReenablesFullGreyedU()
{
    FormFixture f;
    QVERIFY(f.ok);
    User user(f);
    // Base 2: a unit, a "da" carry (its release pending), one more ten: the
    // abacus is full and the refresh greys all three buttons.
    user.Run("8*down u da da da tick");
    QVERIFY(f.Timer(2)->IsRunning());
    QCOMPARE(f.EnabledButtons(), "000");
    // The release gives u back all the same, and the next refresh takes it.
    user.Run("release");
    QCOMPARE(f.EnabledButtons(), "100");
    QCOMPARE(FormFixture::Focus(), "Button1");
    user.Run("tick");
    QCOMPARE(f.EnabledButtons(), "000");
    QCOMPARE(FormFixture::Focus(), "window");
}

void TestInteraction::baseSelector_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("barTop");
    QTest::addColumn<int>("pictureTop");

    QTest::newRow("start: base 10") << "" << 10 << 176 << 200;
    QTest::newRow("one up: base 11") << "up" << 11 << 141 << 165;
    QTest::newRow("five up: base 15") << "5*up" << 15 << 1 << 25;
    QTest::newRow("six up: base 16") << "6*up" << 16 << -34 << -10;
    QTest::newRow("up at 16 changes nothing") << "8*up" << 16 << -34 << -10;
    QTest::newRow("one down: base 9") << "down" << 9 << 211 << 235;
    QTest::newRow("seven down: base 3") << "7*down" << 3 << 421 << 445;
    QTest::newRow("eight down: base 2") << "8*down" << 2 << 456 << 480;
    QTest::newRow("down at 2 changes nothing") << "10*down" << 2 << 456 << 480;
    QTest::newRow("up then down: back at 10") << "up down" << 10 << 176 << 200;
    QTest::newRow("from 2 all the way up") << "8*down 14*up" << 16 << -34 << -10;
}

void TestInteraction::baseSelector()
{
    QFETCH(QString, script);
    QFETCH(int, base);

    FormFixture f;
    QVERIFY(f.ok);
    // Beads and counts stay as they are whatever the base does.
    f.form->Abacus.UnitsCount = 1;
    f.form->DrawBead(Rod::Units, 1, BeadColours::Units);
    User user(f);
    user.Run(script);

    QCOMPARE(f.form->Abacus.Base, base);
    QCOMPARE(f.Label("Label2")->text(), QString::number(base));
    QCOMPARE(f.Label("Label3")->text(), QStringLiteral("Numero in base %1").arg(base));
    QTEST(f.Control("Shape1")->y(), "barTop");
    for (int n : {4, 5, 6}) {
        QTEST(f.Image(n)->y(), "pictureTop");
        QVERIFY(!f.Image(n)->isVisible());
    }
    const QStringList names = base == 10 ? QStringList{"u", "da", "h"} : QStringList{"", "", ""};
    for (int n = 1; n <= 3; ++n) {
        QCOMPARE(f.Button(n)->text(), names[n - 1]);
    }
    QCOMPARE(f.form->Abacus.UnitsCount, 1);
    QCOMPARE(f.RodsShown(), "0,0,1");
    QVERIFY(QSignalSpy(f.Timer(1), &FormTimer::tick).wait(2000));
    QCOMPARE(f.Label("tri")->text(), QStringLiteral("001"));
}

void TestInteraction::arrowsReactOnlyAfterCrossingTheMargin()
{
    FormFixture f;
    QVERIFY(f.ok);
    User user(f);
    ImageBox* plainUp = f.Image(7);

    // Straight from the background onto the plain arrow: nothing lights.
    user.Move(user.Background());
    user.Move(user.At(plainUp));
    QVERIFY(!f.Image(8)->isVisible());
    user.Click(plainUp);
    QCOMPARE(f.form->Abacus.Base, 10);

    // Across the panel's margin: both arrows light and a press counts.
    user.LightArrows();
    QVERIFY(f.Image(8)->isVisible());
    QVERIFY(f.Image(10)->isVisible());
    user.Click(f.Image(8));
    QCOMPARE(f.form->Abacus.Base, 11);

    // Leaving onto a control keeps them lit, even an undrawn rod, a label
    // or a button; only the bare background puts them out.
    for (QWidget* over :
         {static_cast<QWidget*>(f.Image(1)), static_cast<QWidget*>(f.Label("Label3")),
          static_cast<QWidget*>(f.Button(4)), f.Control("Shape1")}) {
        user.Move(user.At(over));
        QVERIFY2(f.Image(8)->isVisible(), qPrintable(over->objectName()));
    }
    user.Move(user.Background());
    QVERIFY(!f.Image(8)->isVisible());
    QVERIFY(!f.Image(10)->isVisible());
}

void TestInteraction::everyArrowPressCounts()
{
    FormFixture f;
    QVERIFY(f.ok);
    User user(f);
    user.LightArrows();
    user.DoubleClick(f.Image(8));
    QCOMPARE(f.form->Abacus.Base, 12);
    user.Press(f.Image(8), Qt::RightButton);
    QCOMPARE(f.form->Abacus.Base, 13);
    user.Press(f.Image(10), Qt::MiddleButton);
    QCOMPARE(f.form->Abacus.Base, 12);
    // The bead buttons carry no names outside base 10 but still work.
    user.Click(f.Button(1));
    QCOMPARE(f.form->Abacus.UnitsCount, 1);
}

void TestInteraction::carryWithoutSoundKeepsItsBead()
{
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                     QStringLiteral("velbo/sounds/Slapper1.wav"));
    if (!installed.isEmpty()) {
        QSKIP("an installed carry sound would be found");
    }
    QTemporaryDir empty;
    const QString home = QDir::currentPath();
    QVERIFY(QDir::setCurrent(empty.path()));

    FormFixture f;
    QVERIFY(f.ok);
    BoxAnswerer boxes;
    // What the window showed as each box opened.
    QStringList shownAtBox;
    boxes.onShow = [&] { shownAtBox << f.RodsShown() + QLatin1Char(' ') + f.Counts(); };
    User user(f);

    user.Run("10*u");
    // One box for the click, once the sound's answer has come.
    QVERIFY(f.SoundAnswered());
    QCOMPARE(boxes.texts.size(), 1);
    // Opened after the carry was done and drawn.
    QCOMPARE(shownAtBox, QStringList{"0,1,0 0,1,0"});
    // Found nowhere: the reason the working folder gave, in libsndfile's words.
    const QString missing =
        QStringLiteral("System error : %1.").arg(QString::fromLocal8Bit(std::strerror(ENOENT)));
    QCOMPARE(boxes.texts[0], missing);
    QCOMPARE(f.RodsShown(), "0,1,0");
    user.Run("tick");
    QCOMPARE(f.Label("tri")->text(), "010");
    QCOMPARE(f.Label("Label4")->text(), "10");
    user.Run("release");
    QCOMPARE(f.EnabledButtons(), "111");

    // Base 2: one click that carries twice still shows one box, once both
    // carries are drawn.
    user.Run("reset 8*down u u release u u");
    QVERIFY(f.SoundAnswered());
    QCOMPARE(boxes.texts, QStringList(3, missing));
    QCOMPARE(f.RodsShown(), "1,0,0");
    QCOMPARE(shownAtBox.back(), "1,0,0 1,0,0");

    // A "da" carry empties the tens, adds the hundreds bead and releases.
    user.Run("reset 8*up 10*da");
    QVERIFY(f.SoundAnswered());
    QCOMPARE(boxes.texts, QStringList(4, missing));
    QCOMPARE(f.RodsShown(), "1,0,0");
    QCOMPARE(f.form->Abacus.TensCount, 0);
    QVERIFY(f.Image(5)->isVisible());
    user.Run("release");
    QVERIFY(!f.Image(5)->isVisible());

    QVERIFY(QDir::setCurrent(home));
}

namespace {

// Each rod's bottom bead outline, hundreds first: "b" black, "w" white,
// "-" no bead there.
QString Outlines(const FormFixture& f)
{
    QStringList outlines;
    for (const int image : {3, 2, 1}) {
        const ImageBox* rod = f.Image(image);
        const int y = FormFixture::SlotCentre(1).y();
        if (FormFixture::RodPixel(rod, 32, y) == QColor(Qt::white)) {
            outlines << QStringLiteral("-");
            continue;
        }
        const QColor edge = FormFixture::RodPixel(rod, 0, y);
        outlines << (edge == QColor(Qt::black)   ? QStringLiteral("b")
                     : edge == QColor(Qt::white) ? QStringLiteral("w")
                                                 : edge.name());
    }
    return outlines.join(QLatin1Char(','));
}

} // namespace

void TestInteraction::takeAway_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("counts");   // hundreds,tens,units right after the script
    QTest::addColumn<QString>("rods");     // beads shown
    QTest::addColumn<QString>("outlines"); // of each rod's bottom bead
    QTest::addColumn<QString>("pictures");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("number"); // after the next refresh

    // "-u" presses the units rod on its bottom slot, "-u^" near its top,
    // "-4" the carry picture over it; "kdown" and "kup" are Down and Up.

    // clang-format off
    QTest::newRow("base 10: a press on a bead takes it away")
        << "3*u -u" << "0,0,2" << "0,0,2" << "-,-,w" << "" << "111" << "002";
    QTest::newRow("base 10: a press above the beads takes the top one")
        << "3*u -u^" << "0,0,2" << "0,0,2" << "-,-,w" << "" << "111" << "002";
    QTest::newRow("base 10: a double click takes two")
        << "3*u d-u" << "0,0,1" << "0,0,1" << "-,-,w" << "" << "111" << "001";
    QTest::newRow("base 10: only the pressed rod is painted again")
        << "2*h 2*da 2*u -da" << "2,1,2" << "2,1,2" << "b,w,b" << "" << "111" << "212";
    QTest::newRow("base 10: the last bead goes")
        << "-u u -u" << "0,0,0" << "0,0,0" << "-,-,-" << "" << "111" << "000";
    QTest::newRow("base 10: 010 borrows, 009")
        << "10*u sent-release -u" << "0,0,9" << "0,0,9" << "-,-,w" << "5" << "111" << "009";
    QTest::newRow("base 10: a borrow during the carry keeps u locked")
        << "10*u -u" << "0,0,9" << "0,0,9" << "-,-,w" << "45" << "011" << "009";
    QTest::newRow("base 10: 100 borrows through the empty tens, 099")
        << "10*da sent-release -u" << "0,9,9" << "0,9,9" << "-,w,w" << "6" << "111" << "099";
    QTest::newRow("base 10: h then a press on the units, 099")
        << "h -u" << "0,9,9" << "0,9,9" << "-,w,w" << "6" << "111" << "099";
    QTest::newRow("base 10: 100, the tens borrow, 090")
        << "h -da" << "0,9,0" << "0,9,0" << "-,w,-" << "6" << "111" << "090";
    QTest::newRow("base 10: 100, the hundreds give their own")
        << "h -h" << "0,0,0" << "0,0,0" << "-,-,-" << "" << "111" << "000";
    QTest::newRow("base 10: 000, a press on the units does nothing")
        << "-u" << "0,0,0" << "0,0,0" << "-,-,-" << "" << "111" << "000";
    QTest::newRow("base 10: 000, a press on the hundreds does nothing")
        << "-h -da" << "0,0,0" << "0,0,0" << "-,-,-" << "" << "111" << "000";
    QTest::newRow("base 10: nothing left of the empty tens, nothing happens")
        << "3*u -da" << "0,0,3" << "0,0,3" << "-,-,b" << "" << "111" << "003";
    QTest::newRow("base 10: a press on the units' carry picture borrows")
        << "10*u -4" << "0,0,9" << "0,0,9" << "-,-,w" << "45" << "011" << "009";
    QTest::newRow("base 10: a press on the tens' carry picture borrows")
        << "10*da -5" << "0,9,0" << "0,9,0" << "-,w,-" << "56" << "111" << "090";
    QTest::newRow("base 10: a press on the hundreds' carry picture takes one")
        << "2*h -u -6" << "0,9,9" << "0,9,9" << "-,w,w" << "6" << "111" << "099";
    QTest::newRow("base 10: a right press on a rod does nothing")
        << "3*u r-u" << "0,0,3" << "0,0,3" << "-,-,b" << "" << "111" << "003";
    QTest::newRow("base 10: a greyed h comes back when a hundred goes")
        << "9*h -h" << "8,0,0" << "8,0,0" << "w,-,-" << "" << "111" << "800";
    QTest::newRow("base 10: a full abacus gives u back, not da and h")
        << "9*h 9*da 9*u tick -u" << "9,9,8" << "9,9,8" << "b,b,w" << "" << "100" << "998";
    QTest::newRow("base 10: Down on u takes a unit")
        << "3*u kdown" << "0,0,2" << "0,0,2" << "-,-,w" << "" << "111" << "002";
    QTest::newRow("base 10: Down on u after the release borrows")
        << "10*u release kdown" << "0,0,9" << "0,0,9" << "-,-,w" << "5" << "111" << "009";
    QTest::newRow("base 10: Down on da borrows from the hundreds")
        << "h da rda kdown" << "0,9,0" << "0,9,0" << "-,w,-" << "6" << "111" << "090";
    QTest::newRow("base 10: Down on RESET does nothing")
        << "3*u tab tab tab kdown" << "0,0,3" << "0,0,3" << "-,-,b" << "" << "111" << "003";
    QTest::newRow("base 10: Up on u adds a unit")
        << "2*kup" << "0,0,2" << "0,0,2" << "-,-,b" << "" << "111" << "002";
    QTest::newRow("base 10: Up on da adds a ten")
        << "tab kup" << "0,1,0" << "0,1,0" << "-,b,-" << "" << "111" << "010";
    QTest::newRow("base 10: Up carries as a click does")
        << "9*u kup" << "0,1,0" << "0,1,0" << "-,b,-" << "4" << "011" << "010";
    QTest::newRow("base 2: a press takes the bead")
        << "8*down u -u" << "0,0,0" << "0,0,0" << "-,-,-" << "" << "111" << "000";
    QTest::newRow("base 2: 010 borrows, 001")
        << "8*down 2*u sent-release -u" << "0,0,1" << "0,0,1" << "-,-,w" << "5" << "111" << "001";
    QTest::newRow("base 2: 100 borrows through the empty tens, 011")
        << "8*down 2*da sent-release -u" << "0,1,1" << "0,1,1" << "-,w,w" << "6" << "111" << "011";
    QTest::newRow("base 2: 100, the tens borrow, 010")
        << "8*down 2*da sent-release -da" << "0,1,0" << "0,1,0" << "-,w,-" << "6" << "111" << "010";
    QTest::newRow("base 2: units 5 from base 10 drop to 4")
        << "5*u 8*down -u" << "0,0,4" << "0,0,4" << "-,-,w" << "" << "111" << "004";
    QTest::newRow("base 2: 000 does nothing")
        << "8*down -u -da -h" << "0,0,0" << "0,0,0" << "-,-,-" << "" << "111" << "000";
    QTest::newRow("base 16: 010 borrows, 00F")
        << "6*up 16*u sent-release -u" << "0,0,15" << "0,0,15" << "-,-,w" << "5" << "111" << "00F";
    QTest::newRow("base 16: 100 borrows through the empty tens, 0FF")
        << "6*up 16*da sent-release -u" << "0,15,15" << "0,15,15" << "-,w,w" << "6" << "111" << "0FF";
    QTest::newRow("base 16: three presses after a borrow, 00C")
        << "6*up 16*u sent-release 4*-u" << "0,0,12" << "0,0,12" << "-,-,w" << "5" << "111" << "00C";
    QTest::newRow("base 16: a press near the top of a full rod")
        << "6*up 15*u -u^" << "0,0,14" << "0,0,14" << "-,-,w" << "" << "111" << "00E";
    QTest::newRow("base 16: 000 does nothing")
        << "6*up -u" << "0,0,0" << "0,0,0" << "-,-,-" << "" << "111" << "000";
    // clang-format on
}

void TestInteraction::takeAway()
{
    QFETCH(QString, script);

    FormFixture f;
    QVERIFY(f.ok);
    BoxAnswerer boxes;
    User user(f);
    user.Run(script);
    if (QTest::currentTestFailed()) {
        return;
    }

    QTEST(f.Counts(), "counts");
    QTEST(f.RodsShown(), "rods");
    QTEST(Outlines(f), "outlines");
    QTEST(f.ShownPictures(), "pictures");
    QTEST(f.EnabledButtons(), "enabled");
    QVERIFY(QSignalSpy(f.Timer(1), &FormTimer::tick).wait(2000));
    QTEST(f.Label("tri")->text(), "number");
    QCOMPARE(f.Label("Label4")->text(), QString::number(DecimalValue(f.form->Abacus)));

    // A borrow's picture goes with the release, half a second after it.
    if (f.Timer(2)->IsRunning()) {
        QVERIFY(QSignalSpy(f.Timer(2), &FormTimer::tick).wait(2000));
    }
    QCOMPARE(f.ShownPictures(), QString());
    QCOMPARE(boxes.texts, QStringList());
}

void TestInteraction::borrowAsksForTheCarrySound_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("boxes"); // one per carry or borrow, the sound being missing

    QTest::newRow("a bead taken away is silent") << "3*u -u" << 0;
    QTest::newRow("nothing to borrow from is silent") << "3*u -da -h" << 0;
    QTest::newRow("000 is silent") << "-u" << 0;
    QTest::newRow("a borrow from the tens sounds") << "10*da 2*-da" << 2;
    QTest::newRow("a borrow from the hundreds sounds") << "10*da -u" << 2;
}

void TestInteraction::borrowAsksForTheCarrySound()
{
    QFETCH(QString, script);
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                     QStringLiteral("velbo/sounds/Slapper1.wav"));
    if (!installed.isEmpty()) {
        QSKIP("an installed carry sound would be found");
    }
    // Without the sound file each time the sound is asked for says so.
    QTemporaryDir empty;
    const QString home = QDir::currentPath();
    QVERIFY(QDir::setCurrent(empty.path()));
    {
        FormFixture f;
        QVERIFY(f.ok);
        BoxAnswerer boxes;
        User user(f);
        user.Run(script);
        QVERIFY(f.SoundAnswered());
        QTEST(int(boxes.texts.size()), "boxes");
    }
    QVERIFY(QDir::setCurrent(home));
}

namespace {

// All a change can leave on screen, the number after a refresh included,
// but the focus and the carry pictures: the rods as their surfaces' pixels.
struct Shown
{
    QString text;
    std::array<QImage, 3> rods;

    bool operator==(const Shown&) const = default;
};

Shown ShownNow(const FormFixture& f)
{
    Q_EMIT f.Timer(1)->tick();
    Shown shown;
    QStringList text;
    text << f.Seen() << f.Label("tri")->text() << f.Label("Label4")->text();
    for (int n = 1; n <= 3; ++n) {
        shown.rods[n - 1] = f.Image(n)->Surface();
        text << QStringLiteral("rod %1 %2").arg(n).arg(f.Image(n)->HasSurface() ? "drawn" : "bare");
    }
    text << "outlines " + Outlines(f);
    shown.text = text.join(QStringLiteral(" | "));
    return shown;
}

// Where two looks differ, for the failure message.
QString Difference(const Shown& got, const Shown& wanted)
{
    QString why;
    if (got.text != wanted.text) {
        why += "\n   got " + got.text + "\nwanted " + wanted.text;
    }
    for (int n = 0; n < 3; ++n) {
        if (got.rods[n] != wanted.rods[n]) {
            why += QStringLiteral("\nImage%1's pixels differ").arg(n + 1);
        }
    }
    return why;
}

} // namespace

void TestInteraction::undoRedo_data()
{
    QTest::addColumn<QString>("steps"); // each action one change

    QTest::newRow("a bead on each rod") << "u da h";
    QTest::newRow("a carry from the units, black outlines before it") << "9*u u";
    QTest::newRow("a carry from the tens") << "10*da";
    QTest::newRow("base 2: a click that carries twice") << "down 7*down 4*u";
    QTest::newRow("beads taken away and borrowed") << "3*u h -u -u -u -u -da";
    QTest::newRow("base 2: borrowed through the empty tens") << "8*down 2*da -u";
    QTest::newRow("base 16: borrowed") << "6*up 16*da -u -da";
    QTest::newRow("a rod emptied by a right press") << "3*da 2*u rda ru";
    QTest::newRow("RESET") << "2*h 3*da 4*u reset";
    QTest::newRow("the base up and down") << "5*u up up down 8*down";
    QTest::newRow("h greys itself, and comes back") << "9*h -h";
    QTest::newRow("a full abacus greyed") << "8*down u da h";
    QTest::newRow("by the keyboard") << "kup kup kdown kplus da kup kdel kminus";
}

void TestInteraction::undoRedo()
{
    QFETCH(QString, steps);

    FormFixture f;
    QVERIFY(f.ok);
    BoxAnswerer boxes;
    User user(f);
    QList<Shown> looks = {ShownNow(f)};
    QStringList names;
    for (const QString& action : ScriptRunner::Actions(steps)) {
        user.Run(action);
        // Each carry's half second over before the next step.
        if (f.Timer(2)->IsRunning()) {
            user.Run("sent-release");
        }
        looks << ShownNow(f);
        names << action;
    }
    if (QTest::currentTestFailed()) {
        return;
    }

    // Back step by step, by Ctrl+Z, to where the window started.
    for (qsizetype n = looks.size() - 1; n > 0; --n) {
        user.Run("undo");
        const Shown now = ShownNow(f);
        QVERIFY2(now == looks[n - 1],
                 qPrintable("after undoing step " + QString::number(n) + " (" + names[n - 1] + ")" +
                            Difference(now, looks[n - 1])));
    }
    user.Run("undo");
    QVERIFY2(ShownNow(f) == looks[0], "an undo with nothing left to undo changes nothing");

    // Forward again, by Ctrl+Shift+Z and Ctrl+Y in turn.
    for (qsizetype n = 1; n < looks.size(); ++n) {
        user.Run(n % 2 ? "redo" : "redoy");
        const Shown now = ShownNow(f);
        QVERIFY2(now == looks[n], qPrintable("after redoing step " + QString::number(n) + " (" +
                                             names[n - 1] + ")" + Difference(now, looks[n])));
    }
    user.Run("redo");
    QVERIFY(ShownNow(f) == looks.last());
    QCOMPARE(f.ShownPictures(), QString());
    QCOMPARE(boxes.texts, QStringList());
}

void TestInteraction::undoEndsACarry()
{
    FormFixture f;
    QVERIFY(f.ok);
    User user(f);
    QSignalSpy releases(f.Timer(2), &FormTimer::tick);
    user.Run("9*u");
    const Shown before = ShownNow(f);
    user.Run("u");
    QCOMPARE(f.ShownPictures(), "4");
    QCOMPARE(f.EnabledButtons(), "011");

    // Within the carry's half second: the picture goes and u comes back
    // with the focus, as at the release, which then no longer comes.
    user.Run("undo");
    QCOMPARE(f.ShownPictures(), QString());
    QCOMPARE(FormFixture::Focus(), "Button1");
    QVERIFY(!f.Timer(2)->IsRunning());
    const Shown now = ShownNow(f);
    QVERIFY2(now == before, qPrintable(Difference(now, before)));
    QTest::qWait(700);
    QCOMPARE(releases.count(), 0);

    // A borrow's picture, over the hundreds, goes the same way.
    user.Run("reset h -u");
    QCOMPARE(f.ShownPictures(), "6");
    user.Run("undo");
    QCOMPARE(f.ShownPictures(), QString());
    QCOMPARE(f.Counts(), "1,0,0");
    QVERIFY(!f.Timer(2)->IsRunning());

    // A change made while the carry greys u, undone: u is back, since the
    // release that would have given it back no longer comes.
    user.Run("reset 9*u u da");
    QCOMPARE(f.EnabledButtons(), "011");
    user.Run("undo");
    QCOMPARE(f.Counts(), "0,1,0");
    QCOMPARE(f.EnabledButtons(), "111");
    QVERIFY(!f.Timer(2)->IsRunning());
}

void TestInteraction::newChangeDropsTheRedo()
{
    FormFixture f;
    QVERIFY(f.ok);
    User user(f);
    user.Run("u u undo da");
    QCOMPARE(f.Counts(), "0,1,1");
    user.Run("redo redoy");
    QCOMPARE(f.Counts(), "0,1,1");
    user.Run("undo undo undo");
    QCOMPARE(f.Counts(), "0,0,0");
    user.Run("redo redo");
    QCOMPARE(f.Counts(), "0,1,1");
}

void TestInteraction::noChangeIsNoStep()
{
    FormFixture f;
    QVERIFY(f.ok);
    User user(f);
    // A press with nothing to take, the arrow at 16, a middle press, RESET
    // on an empty abacus: none is a step to undo.
    user.Run("u 6*up up -da mu");
    QCOMPARE(f.form->Abacus.Base, 16);
    user.Run("undo");
    QCOMPARE(f.form->Abacus.Base, 15);
    user.Run("5*undo undo");
    QCOMPARE(f.Counts(), "0,0,0");
    QCOMPARE(f.form->Abacus.Base, 10);
    user.Run("reset ru redo");
    QCOMPARE(f.Counts(), "0,0,1");
}

void TestInteraction::undoKeepsItsSteps()
{
    FormFixture f;
    QVERIFY(f.ok);
    User user(f);
    // One step more than are kept, each to a state not seen before, so that
    // every depth of the history is told apart: in base 16, the units go up
    // to 14 and down again, a ten more or less at each turn, the tens go up
    // to 14 and down again, a hundred more at each turn. No carry, no
    // borrow, never full.
    user.Run("6*kplus");
    const int steps = int(TForm1::UndoLimit) + 1;
    QVERIFY(steps > 100);
    QStringList walk;
    int units = 0;
    int tens = 0;
    bool unitsUp = true;
    bool tensUp = true;
    while (walk.size() < steps) {
        if (unitsUp ? units < 14 : units > 0) {
            walk << (unitsUp ? "u" : "-u");
            units += unitsUp ? 1 : -1;
            continue;
        }
        unitsUp = !unitsUp;
        if (tensUp ? tens < 14 : tens > 0) {
            walk << (tensUp ? "da" : "-da");
            tens += tensUp ? 1 : -1;
            continue;
        }
        tensUp = !tensUp;
        walk << "h";
    }
    user.Run(walk.join(QLatin1Char(' ')));
    QCOMPARE(f.Counts(), QStringLiteral("4,%1,%2").arg(tens).arg(units));
    for (int i = 0; i < steps; ++i) {
        user.Run("undo");
    }
    // The first step was dropped: its bead stays, and the base before it.
    QCOMPARE(f.Counts(), "0,0,1");
    QCOMPARE(f.form->Abacus.Base, 16);
    QCOMPARE(f.Label("Label2")->text(), "16");
}

QTEST_MAIN(TestInteraction)
#include "tst_interaction.moc"
