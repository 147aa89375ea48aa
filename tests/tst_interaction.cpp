// The behaviour as a user meets it: real mouse and key events sent to the
// shown window, the timers really running, and what the window then shows
// (labels after a refresh, beads on the rods, pictures, enabled buttons and
// the focus). The sound file is found in the working directory, as beside
// the built program; one test takes it away.
#include "FormFixture.h"
#include "NumberRules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <cerrno>
#include <cstring>

namespace {

// Drives the window the way a person does, through the window system.
class User
{
public:
    explicit User(const FormFixture& f) : f_(f), window_(f.form->windowHandle()) {}

    QPoint At(const QWidget* w, QPoint local) const { return w->mapTo(f_.form.get(), local); }
    QPoint At(const QWidget* w) const { return At(w, w->rect().center()); }

    void Click(QWidget* w) { QTest::mouseClick(window_, Qt::LeftButton, {}, At(w)); }
    void Press(QWidget* w, Qt::MouseButton button)
    {
        QTest::mousePress(window_, button, {}, At(w));
        QTest::mouseRelease(window_, button, {}, At(w));
    }
    void DoubleClick(QWidget* w) { QTest::mouseDClick(window_, Qt::LeftButton, {}, At(w)); }
    void Move(QPoint p) { QTest::mouseMove(window_, p); }
    void Key(Qt::Key key) { QTest::keyClick(window_, key); }

    // Crosses the base panel's bare margin, which lights the arrows.
    void LightArrows() { Move(At(f_.Control("Panel1"), QPoint(4, 4))); }
    // A bare spot of the window's background, away from every control.
    QPoint Background() const { return {20, 300}; }

    // Runs a script of space-separated actions; "N*action" repeats one.
    void Run(const QString& script)
    {
        for (const QString& token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            int times = 1;
            QString action = token;
            if (const int star = token.indexOf(QLatin1Char('*')); star > 0) {
                times = token.left(star).toInt();
                action = token.mid(star + 1);
            }
            for (int i = 0; i < times; ++i) {
                Do(action);
            }
        }
    }

private:
    void Do(const QString& action)
    {
        static const QHash<QString, int> buttons = {{"u", 1}, {"da", 2}, {"h", 3}, {"reset", 4}};
        if (buttons.contains(action)) {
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
        } else if (action == "tick") {
            QVERIFY(QSignalSpy(f_.Timer(1), &FormTimer::tick).wait(2000));
        } else if (action == "release") {
            QVERIFY(f_.Timer(2)->IsRunning());
            QVERIFY(QSignalSpy(f_.Timer(2), &FormTimer::tick).wait(2000));
        } else if (action == "sent-release") {
            // The release's tick sent at once, for steps that only lead up to
            // what a row is about.
            QVERIFY(f_.Timer(2)->IsRunning());
            Q_EMIT f_.Timer(2)->tick();
        } else {
            QFAIL(qPrintable("unknown action " + action));
        }
    }

    const FormFixture& f_;
    QWindow* window_;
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
    f.form->DrawBead(Rod::Units, 1, Qt::red);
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
    User user(f);

    user.Run("10*u");
    // One box for the click, after all its steps.
    QCOMPARE(boxes.texts.size(), 1);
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

    // Base 2: one click that carries twice still shows one box.
    user.Run("reset 8*down u u release u u");
    QCOMPARE(boxes.texts, QStringList(3, missing));
    QCOMPARE(f.RodsShown(), "1,0,0");

    // A "da" carry empties the tens, adds the hundreds bead and releases.
    user.Run("reset 8*up 10*da");
    QCOMPARE(boxes.texts, QStringList(4, missing));
    QCOMPARE(f.RodsShown(), "1,0,0");
    QCOMPARE(f.form->Abacus.TensCount, 0);
    QVERIFY(f.Image(5)->isVisible());
    user.Run("release");
    QVERIFY(!f.Image(5)->isVisible());

    QVERIFY(QDir::setCurrent(home));
}

QTEST_MAIN(TestInteraction)
#include "tst_interaction.moc"
