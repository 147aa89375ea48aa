// The zoom, full screen and the background menu on the offscreen platform:
// the window's actions at every step of the zoom with what they show read
// back, a bead drawn at one step and shown at another, the window at 100%
// as it was before any zoom, the keys, the wheel, a pinch of two fingers,
// the menu and what a right click opens, and the view kept in a private
// configuration folder.
#include "ExerciseStrip.h"
#include "Exercises.h"
#include "FormFixture.h"
#include "TouchScreen.h"
#include "ViewSettings.h"
#include "WindowView.h"
#include "Zoom.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointingDevice>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QColor Red(255, 0, 0);
const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);
const QColor Olive(128, 128, 0);
const QColor Purple(128, 0, 128);
// A point of the bare background that every step shows, the view scrolled
// or not.
const QPoint Bare(4, 4);

// A layout point at a zoom, in the content's coordinates: the middle of
// the layout pixel.
QPoint At(QPointF layout, int percent)
{
    const qreal f = percent / 100.0;
    return QPointF((layout.x() + 0.5) * f, (layout.y() + 0.5) * f).toPoint();
}

QMenu* Menu(const FormFixture& f)
{
    return f.Control<QMenu>("BackgroundMenu");
}

QAction* Action(const FormFixture& f, const char* name)
{
    return f.Control<QAction>(name);
}

// A wheel turned over a control, as the window system reports it.
void Turn(QWidget* over, int angle, Qt::KeyboardModifiers modifiers)
{
    QWindow* window = over->window()->windowHandle();
    const QPointF local = FormFixture::Centre(over);
    QWindowSystemInterface::handleWheelEvent(window, local, window->mapToGlobal(local), QPoint(),
                                             QPoint(0, angle), modifiers);
    QWindowSystemInterface::flushWindowSystemEvents();
}

// The pointer moved over a control, as the window system reports it.
void MoveOver(QWidget* on, QPoint p)
{
    QWidget* window = on->window();
    // By way of the pixel beside it: Qt drops a move to where the pointer
    // already is, which a previous row's window may have left it.
    QTest::mouseMove(window->windowHandle(), on->mapTo(window, p + QPoint(1, 0)));
    QTest::mouseMove(window->windowHandle(), on->mapTo(window, p));
}

// A right click, as the window system reports it (Qt makes the menu event
// of it on the way).
void RightClick(QWidget* on, QPoint p)
{
    QWidget* window = on->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, on->mapTo(window, p));
}

// The layout's size at 100%, and with the exercise strip beside it.
const QSize Layout(769, 561);
const QSize WithStrip(ExerciseStrip::Left + ExerciseStrip::Width, 561);

// An entry of the window's menu, chosen with the mouse from the menu a
// right click on the bare background opens.
void Choose(const FormFixture& f, const char* name)
{
    QMenu* menu = Menu(f);
    RightClick(f.Control("FormContent"), Bare);
    QTRY_VERIFY(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(Action(f, name)).center());
    QTRY_VERIFY(!menu->isVisible());
}

// The window sized so that its view has `room` without scroll bars.
void SizeViewTo(const FormFixture& f, QSize room)
{
    auto* scroll = f.Control<QScrollArea>("FormScroll");
    f.form->resize(f.form->size() + room - scroll->maximumViewportSize());
    QTRY_COMPARE(scroll->maximumViewportSize(), room);
}

// Where a control of the layout shows at a factor, the layout's top-left
// corner at `offset`: its edges scaled.
QRect Placed(QRect layout, qreal factor, QPoint offset)
{
    const QPoint topLeft(qRound(layout.x() * factor), qRound(layout.y() * factor));
    const QPoint end(qRound((layout.x() + layout.width()) * factor),
                     qRound((layout.y() + layout.height()) * factor));
    return QRect(topLeft, end - QPoint(1, 1)).translated(offset);
}

} // namespace

class TestZoom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void steps();
    void actionsAtEveryStep_data();
    void actionsAtEveryStep();
    void beadDrawnAtOneStepShownAtAnother();
    void outlinesKeepTheirColours();
    void actualSizeGivesBackTheWindowAsItWas();
    void controlsAndFacesGrow();
    void zoomLeavesStateFocusAndCarryAlone();
    void scrollBarsShowTheTopLeftCorner();
    void accessibleExtentsFollowTheZoom();
    void keys_data();
    void keys();
    void desktopKeys_data();
    void desktopKeys();
    void wheelOneStepPerNotch();
    void pinch_data();
    void pinch();
    void pinchOnAButtonClicksNothing();
    void fullScreenAndBack();
    void fitsTheWindow_data();
    void fitsTheWindow();
    void fitTakesInTheStrip();
    void zoomCommandsLeaveTheFit_data();
    void zoomCommandsLeaveTheFit();
    void fitOffGivesBackTheWindowAsItWas();
    void fitFollowsFullScreenUntilSet();
    void fitKept_data();
    void fitKept();
    void menuOnTheBareBackground();
    void noMenuOnAControl();
    void menuKeysOpenTheMenuOnly_data();
    void menuKeysOpenTheMenuOnly();
    void menuEntriesRunTheCommands();
    void fingerHeldOnTheBackgroundOpensTheMenu();
    void settingsRoundTrip();
    void settingsNotFromTheWorkingFolder();
    void settingsUnusable_data();
    void settingsUnusable();
    void windowOpensAsLeft();
    void anUnchangedViewIsNotWritten_data();
    void anUnchangedViewIsNotWritten();
    void aFileThatNeverAnswersHoldsNothing();

private:
    QTemporaryDir config_;
};

void TestZoom::initTestCase()
{
    // Before any settings are read: the view is kept in this folder only.
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
}

void TestZoom::steps()
{
    QCOMPARE(Zoom::StepAbove(100), 110);
    QCOMPARE(Zoom::StepAbove(400), 400);
    QCOMPARE(Zoom::StepBelow(100), 90);
    QCOMPARE(Zoom::StepBelow(50), 50);
    QCOMPARE(Zoom::NearestStep(1.0), 100);
    QCOMPARE(Zoom::NearestStep(2.2), 200);
    QCOMPARE(Zoom::NearestStep(2.3), 250);
    QCOMPARE(Zoom::NearestStep(0.1), 50);
    QCOMPARE(Zoom::NearestStep(9.0), 400);
}

void TestZoom::actionsAtEveryStep_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("units");

    for (const int percent : Zoom::Steps) {
        const QByteArray at = QByteArray::number(percent) + "%: ";
        QTest::newRow(at + "click on u") << percent << "click" << 10 << 1;
        QTest::newRow(at + "Space on u") << percent << "key" << 10 << 1;
        QTest::newRow(at + "tap on u") << percent << "tap" << 10 << 1;
        QTest::newRow(at + "the lit up arrow") << percent << "arrow" << 11 << 0;
        QTest::newRow(at + "RESET") << percent << "reset" << 10 << 0;
        QTest::newRow(at + "a click on the rod") << percent << "rod" << 10 << 1;
        QTest::newRow(at + "the arrow undone") << percent << "undo" << 10 << 0;
    }
}

// Each action where the zoomed window shows its control, with the state and
// the window's pixels read back at the zoomed places.
void TestZoom::actionsAtEveryStep()
{
    QFETCH(int, percent);
    QFETCH(QString, action);
    QFETCH(int, base);
    QFETCH(int, units);

    FormFixture f;
    QVERIFY(f.ok);
    if (action == QLatin1String("reset") || action == QLatin1String("rod")) {
        f.form->Abacus.UnitsCount = 2;
        f.form->DrawBead(Rod::Units, 1, Red);
        f.form->DrawBead(Rod::Units, 2, Red);
    }
    f.form->View().SetZoomPercent(percent);
    QCOMPARE(f.form->View().ZoomPercent(), percent);
    auto* scroll = f.Control<QScrollArea>("FormScroll");
    // Every control in view at the smaller steps; at the larger ones, the
    // view is scrolled to the control first, as a user would.
    QWidget* target = action == QLatin1String("arrow") || action == QLatin1String("undo")
                          ? f.Control("Panel1")
                      : action == QLatin1String("reset") ? f.Button(4)
                      : action == QLatin1String("rod")   ? static_cast<QWidget*>(f.Image(1))
                                                         : f.Button(1);
    scroll->ensureWidgetVisible(target);

    if (action == QLatin1String("click")) {
        QTest::mouseClick(f.Button(1), Qt::LeftButton, {}, f.Button(1)->rect().center());
    } else if (action == QLatin1String("key")) {
        QTest::keyClick(f.Button(1), Qt::Key_Space);
    } else if (action == QLatin1String("tap")) {
        const QPoint p = FormFixture::Centre(f.Button(1));
        QTest::touchEvent(f.form.get(), TouchScreen()).press(0, p, f.form.get());
        QTest::touchEvent(f.form.get(), TouchScreen()).release(0, p, f.form.get());
    } else if (action == QLatin1String("arrow") || action == QLatin1String("undo")) {
        // Over the panel's bare margin, then on the lit arrow.
        QWidget* panel = f.Control("Panel1");
        MoveOver(panel, At({5, 100}, percent));
        QTRY_VERIFY(f.Image(8)->isVisible());
        QTest::mouseClick(f.Image(8), Qt::LeftButton, {}, f.Image(8)->rect().center());
        if (action == QLatin1String("undo")) {
            // The level marks go back to their places at this zoom.
            QTest::keyClick(f.form.get(), Qt::Key_Z, Qt::ControlModifier);
        }
    } else if (action == QLatin1String("rod")) {
        QTest::mouseClick(f.Image(1), Qt::LeftButton, {}, f.Image(1)->rect().center());
    } else {
        QTest::mouseClick(f.Button(4), Qt::LeftButton, {}, f.Button(4)->rect().center());
    }
    QCOMPARE(f.form->Abacus.Base, base);
    QCOMPARE(f.form->Abacus.UnitsCount, units);

    // What the window shows, at the zoomed places.
    const QImage shot = f.Control("FormContent")->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const auto pixel = [&](QPointF layout) {
        return shot.pixelColor((At(layout, percent) * ratio));
    };
    // The middle of the units rod's slot 1 and slot 2.
    QCOMPARE(pixel({480 + 32, 16 + 497 - 33 + 16}), units >= 1 ? Red : White);
    QCOMPARE(pixel({480 + 32, 16 + 497 - 66 + 16}), White);
    // The level bar's middle, one step up in base 11, and where it was.
    const int barTop = base == 11 ? 176 - TForm1::BaseStepShift : 176;
    QCOMPARE(pixel({300, barTop + 12.0}), Olive);
    QCOMPARE(pixel({300, 176 + 12.0}), base == 11 ? White : Olive);
    QCOMPARE(f.Control("Shape1")->y(), qRound(barTop * percent / 100.0));
    // The bar's outline, 3 pixels at 100%, as thick as the zoom makes it:
    // the middle of its top stroke is all purple from 150% on.
    if (percent >= 150) {
        const int stroke = f.Control("Shape1")->y() + int(1.5 * percent / 100.0);
        QCOMPARE(shot.pixelColor(QPoint(At({300, 0}, percent).x(), stroke) * ratio), Purple);
    }
    QCOMPARE(f.Label("Label2")->text(), QString::number(base));
}

// The rod keeps what was drawn on it: a bead drawn at 100% is drawn at
// twice the slot's place and size at 200%, pixel for pixel as a bead drawn
// there at 200%.
void TestZoom::beadDrawnAtOneStepShownAtAnother()
{
    FormFixture f;
    QVERIFY(f.ok);
    ImageBox* units = f.Image(1);
    f.form->DrawBead(Rod::Units, 1, Red);
    f.form->View().SetZoomPercent(200);
    f.form->DrawBead(Rod::Units, 2, Red);
    QCOMPARE(units->size(), QSize(130, 994));
    const QImage& s = units->Surface();
    const qreal r = s.devicePixelRatio();
    QCOMPARE(s.size(), QSize(130, 994) * r);

    // Slot 1 spans layout rows 464 to 497, so rows 928 to 994 at 200%;
    // slot 2 the 66 rows above it.
    const int slot1 = qRound(928 * r);
    const int slot2 = qRound(862 * r);
    const int rows = qRound(66 * r);
    QCOMPARE(s.copy(0, slot1, s.width(), rows), s.copy(0, slot2, s.width(), rows));
    // Its outline two pixels thick, on the slot's edges, red inside.
    const int middle = slot1 + rows / 2;
    QCOMPARE(s.pixelColor(0, middle), Black);
    QCOMPARE(s.pixelColor(qRound(1 * r), middle), Black);
    QCOMPARE(s.pixelColor(qRound(4 * r), middle), Red);
    QCOMPARE(s.pixelColor(s.width() - 1, middle), Black);
    QCOMPARE(s.pixelColor(s.width() / 2, slot1), Black);
    QCOMPARE(s.pixelColor(s.width() / 2, s.height() - 1), Black);
    QCOMPARE(s.pixelColor(s.width() / 2, slot2 - 1), White);

    // Back at 100%: as the rod was drawn there.
    f.form->View().SetZoomPercent(100);
    QCOMPARE(FormFixture::BeadsShown(units, Red), 2);
    QCOMPARE(units->Surface().size(), QSize(65, 497) * r);
}

void TestZoom::outlinesKeepTheirColours()
{
    FormFixture f;
    QVERIFY(f.ok);
    f.form->DrawBead(Rod::Units, 1, Red);
    f.form->ClearRod(Rod::Units);
    f.form->DrawBead(Rod::Units, 1, Red);
    f.form->DrawBead(Rod::Tens, 1, QColor(0, 0, 255));
    f.form->View().SetZoomPercent(300);
    const int row = qRound((464 + 16) * 3 * f.Image(1)->Surface().devicePixelRatio());
    // Drawn after the rod's blanking: white; the tens rod never blanked: black.
    QCOMPARE(f.Image(1)->Surface().pixelColor(0, row), White);
    QCOMPARE(f.Image(1)->Surface().pixelColor(20, row), Red);
    QCOMPARE(f.Image(2)->Surface().pixelColor(0, row), Black);
    QVERIFY(!f.Image(3)->HasSurface());
}

void TestZoom::actualSizeGivesBackTheWindowAsItWas()
{
    BoxAnswerer boxes; // should the carry sound not open
    FormFixture f;
    QVERIFY(f.ok);
    // Beads, a blanked rod, the lit arrows and a carry picture showing.
    f.form->Abacus.UnitsCount = 9;
    for (int k = 1; k <= 9; ++k) {
        f.form->DrawBead(Rod::Units, k, Red);
    }
    f.form->DrawBead(Rod::Hundreds, 1, QColor(0, 128, 0));
    QTest::mouseClick(f.Button(1), Qt::LeftButton);
    MoveOver(f.Control("Panel1"), QPoint(5, 100));
    QTRY_VERIFY(f.Image(8)->isVisible());
    QTRY_COMPARE(f.Label("tri")->text(), QStringLiteral("010"));
    f.Image(6)->setVisible(true);
    const QImage before = f.form->grab().toImage();

    QTest::keyClick(f.form.get(), Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(f.form.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(f.form->View().ZoomPercent(), 125);
    QVERIFY(f.form->grab().toImage() != before);
    QTest::keyClick(f.form.get(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(f.form.get(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(f.form.get(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(f.form->View().ZoomPercent(), 90);
    QTest::keyClick(f.form.get(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(f.form->View().ZoomPercent(), 100);
    QVERIFY(f.form->grab().toImage() == before);
}

void TestZoom::controlsAndFacesGrow()
{
    FormFixture f;
    QVERIFY(f.ok);
    QTRY_COMPARE(f.Label("tri")->text(), QStringLiteral("000"));
    f.form->View().SetZoomPercent(250);
    QCOMPARE(f.Button(1)->geometry(), QRect(1160, 1300, 223, 103));
    QCOMPARE(f.Control("Panel1")->geometry(), QRect(1620, 40, 223, 483));
    QCOMPARE(f.Image(7)->geometry(), QRect(35, 45, 143, 163));
    QCOMPARE(f.Button(1)->font().pixelSize(), 80);
    QCOMPARE(f.Label("tri")->font().pixelSize(), 108);
    // The window's own face, which RESET and the captions take.
    QCOMPARE(f.Button(4)->font().pixelSize(), 28);
    QCOMPARE(f.Label("Label5")->font().pixelSize(), 28);
    // The labels sized to their text keep their anchored edges.
    QCOMPARE(f.Label("tri")->geometry().right() + 1, 1565);
    QCOMPARE(f.Label("tri")->width(),
             f.Label("tri")->fontMetrics().horizontalAdvance(QStringLiteral("000")));
    QCOMPARE(f.Label("Label3")->x(), 1640);
    QCOMPARE(f.Label("Label3")->width(),
             f.Label("Label3")->fontMetrics().horizontalAdvance(f.Label("Label3")->text()));
    // The pictures from copies made for the zoom.
    QVERIFY(f.Image(7)->Picture().devicePixelRatio() >= 2.5 * f.Image(7)->devicePixelRatioF());
    QCOMPARE(f.Image(7)->Picture().deviceIndependentSize().toSize(), QSize(46, 63));
    f.form->View().SetZoomPercent(50);
    QCOMPARE(f.Button(1)->geometry(), QRect(232, 260, 45, 21));
    QCOMPARE(f.Button(4)->font().pixelSize(), 6);
}

void TestZoom::zoomLeavesStateFocusAndCarryAlone()
{
    BoxAnswerer boxes;
    FormFixture f;
    QVERIFY(f.ok);
    f.form->Abacus = AbacusState{9, 2, 1, 10};
    f.form->DrawBead(Rod::Tens, 1, QColor(0, 0, 255));
    f.form->DrawBead(Rod::Tens, 2, QColor(0, 0, 255));
    f.form->DrawBead(Rod::Hundreds, 1, QColor(0, 128, 0));
    QTest::mouseClick(f.Button(1), Qt::LeftButton);
    // The carry: "u" greyed, its picture showing, the release running.
    QVERIFY(!f.Button(1)->isEnabled());
    QVERIFY(f.Timer(2)->IsRunning());
    f.Button(3)->setEnabled(false);
    const QString focus = FormFixture::Focus();
    const AbacusState state = f.form->Abacus;
    for (const int percent : {300, 50, 175, 400, 100}) {
        f.form->View().SetZoomPercent(percent);
        QVERIFY(f.form->Abacus == state);
        QCOMPARE(FormFixture::Focus(), focus);
        QCOMPARE(f.EnabledButtons(), QStringLiteral("010"));
        QCOMPARE(f.ShownPictures(), QStringLiteral("4"));
        QVERIFY(f.Timer(2)->IsRunning());
    }
    // The release comes as it would have.
    QTRY_COMPARE(f.EnabledButtons(), QStringLiteral("110"));
    QCOMPARE(f.ShownPictures(), QString());
    QCOMPARE(FormFixture::Focus(), QStringLiteral("Button1"));
    QCOMPARE(f.RodsShown(), QStringLiteral("1,3,0"));
}

void TestZoom::scrollBarsShowTheTopLeftCorner()
{
    FormFixture f;
    QVERIFY(f.ok);
    auto* scroll = f.Control<QScrollArea>("FormScroll");
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    f.form->View().SetZoomPercent(200);
    QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
    QVERIFY(scroll->verticalScrollBar()->isVisible());
    QCOMPARE(scroll->horizontalScrollBar()->value(), 0);
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    QCOMPARE(f.Control("FormContent")->size(), QSize(1538, 1122));
    // The scroll bars still scroll.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCOMPARE(f.Button(1)->mapTo(scroll->viewport(), QPoint(0, 0)).y() + f.Button(1)->height(),
             scroll->viewport()->height());
    // Back at 100% the layout fits again.
    f.form->View().SetZoomPercent(100);
    QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
    QCOMPARE(f.Control("FormContent")->pos(), QPoint(0, 0));
}

void TestZoom::accessibleExtentsFollowTheZoom()
{
    FormFixture f;
    QVERIFY(f.ok);
    f.form->View().SetZoomPercent(150);
    for (QWidget* control : {static_cast<QWidget*>(f.Button(2)), static_cast<QWidget*>(f.Image(7)),
                             static_cast<QWidget*>(f.Image(3))}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
        QVERIFY(a != nullptr);
        QCOMPARE(a->rect(), QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
    }
    QCOMPARE(f.Button(2)->size(), QSize(146, 62));
    QCOMPARE(f.Button(2)->pos(), QPoint(396, 780));
}

void TestZoom::keys_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");

    const int ctrl = int(Qt::ControlModifier);
    const int keypad = int(Qt::ControlModifier | Qt::KeypadModifier);
    QTest::newRow("Ctrl and +") << 100 << int(Qt::Key_Plus) << ctrl << 110;
    QTest::newRow("Ctrl and =") << 110 << int(Qt::Key_Equal) << ctrl << 125;
    QTest::newRow("Ctrl and keypad +") << 300 << int(Qt::Key_Plus) << keypad << 400;
    QTest::newRow("Ctrl and + at the top") << 400 << int(Qt::Key_Plus) << ctrl << 400;
    QTest::newRow("Ctrl and -") << 100 << int(Qt::Key_Minus) << ctrl << 90;
    QTest::newRow("Ctrl and keypad -") << 67 << int(Qt::Key_Minus) << keypad << 50;
    QTest::newRow("Ctrl and - at the bottom") << 50 << int(Qt::Key_Minus) << ctrl << 50;
    QTest::newRow("Ctrl and 0") << 250 << int(Qt::Key_0) << ctrl << 100;
    QTest::newRow("Ctrl and keypad 0") << 75 << int(Qt::Key_0) << keypad << 100;
    // Without Ctrl the keys do what they always did.
    QTest::newRow("+ alone") << 150 << int(Qt::Key_Plus) << 0 << 150;
    QTest::newRow("- alone") << 150 << int(Qt::Key_Minus) << 0 << 150;
    QTest::newRow("0 alone") << 150 << int(Qt::Key_0) << 0 << 150;
}

void TestZoom::keys()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    FormFixture f;
    QVERIFY(f.ok);
    f.form->View().SetZoomPercent(from);
    QCOMPARE(QApplication::focusWidget(), f.Button(1));
    QTest::keyClick(f.Button(1), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTEST(f.form->View().ZoomPercent(), "to");
    QCOMPARE(QApplication::focusWidget(), f.Button(1));
    const bool baseKey = modifiers == 0 && key != Qt::Key_0;
    QCOMPARE(f.form->Abacus.Base, !baseKey ? 10 : key == Qt::Key_Plus ? 11 : 9);
    QCOMPARE(f.form->Abacus.UnitsCount, 0);
}

void TestZoom::desktopKeys_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("fullScreen");

    const struct
    {
        const char* name;
        QKeySequence::StandardKey key;
        int to;
        bool fullScreen;
    } commands[] = {{"zoom in", QKeySequence::ZoomIn, 110, false},
                    {"zoom out", QKeySequence::ZoomOut, 90, false},
                    {"full screen", QKeySequence::FullScreen, 100, true}};
    for (const auto& command : commands) {
        for (const QKeySequence& key : QKeySequence::keyBindings(command.key)) {
            QTest::newRow(QByteArray(command.name) + ": " + key.toString().toLatin1())
                << key << command.to << command.fullScreen;
        }
    }
}

// Each key the desktop gives a view command (Qt's standard keys, which
// differ between desktops) does it, whichever other keys the command has.
void TestZoom::desktopKeys()
{
    QFETCH(QKeySequence, key);
    QFETCH(bool, fullScreen);

    FormFixture f(true);
    QVERIFY(f.ok);
    QTest::keySequence(f.Button(1), key);
    QTRY_COMPARE(f.form->isFullScreen(), fullScreen);
    QTEST(f.form->View().ZoomPercent(), "to");
    QCOMPARE(QApplication::focusWidget(), f.Button(1));
    QCOMPARE(f.form->Abacus, (AbacusState{0, 0, 0, 10}));
}

void TestZoom::wheelOneStepPerNotch()
{
    FormFixture f;
    QVERIFY(f.ok);
    QWidget* content = f.Control("FormContent");
    Turn(f.Button(1), 120, Qt::ControlModifier);
    QCOMPARE(f.form->View().ZoomPercent(), 110);
    Turn(content, 240, Qt::ControlModifier);
    QCOMPARE(f.form->View().ZoomPercent(), 150);
    // A fine wheel: a step once a notch's worth has come in.
    Turn(content, -60, Qt::ControlModifier);
    QCOMPARE(f.form->View().ZoomPercent(), 150);
    Turn(content, -60, Qt::ControlModifier);
    QCOMPARE(f.form->View().ZoomPercent(), 125);
    // Without Ctrl the wheel scrolls, and the zoom stays.
    auto* scroll = f.Control<QScrollArea>("FormScroll");
    QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
    Turn(content, -120, Qt::NoModifier);
    QCOMPARE(f.form->View().ZoomPercent(), 125);
    QVERIFY(scroll->verticalScrollBar()->value() > 0);
}

void TestZoom::pinch_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<qreal>("spread"); // the fingers' distance at the end, over at the start
    QTest::addColumn<int>("to");

    QTest::newRow("spread to twice as far") << 100 << 2.0 << 200;
    QTest::newRow("spread a little") << 100 << 1.04 << 100;
    QTest::newRow("spread to 1.3, between 125 and 150") << 100 << 1.3 << 125;
    QTest::newRow("pinched to half") << 100 << 0.5 << 50;
    QTest::newRow("pinched from 300 to two thirds") << 300 << 0.667 << 200;
    QTest::newRow("spread past the top") << 200 << 5.0 << 400;
}

void TestZoom::pinch()
{
    QFETCH(int, from);
    QFETCH(qreal, spread);

    FormFixture f;
    QVERIFY(f.ok);
    f.form->View().SetZoomPercent(from);
    QWidget* w = f.form.get();
    // Two fingers on the bare background, 100 pixels apart, moving apart or
    // together in five moves about their middle.
    const QPointF middle(300, 300);
    QTest::touchEvent(w, TouchScreen())
        .press(0, (middle - QPointF(50, 0)).toPoint(), w)
        .press(1, (middle + QPointF(50, 0)).toPoint(), w);
    for (int n = 1; n <= 5; ++n) {
        const qreal half = 50 * (1 + (spread - 1) * n / 5);
        QTest::touchEvent(w, TouchScreen())
            .move(0, (middle - QPointF(half, 0)).toPoint(), w)
            .move(1, (middle + QPointF(half, 0)).toPoint(), w);
    }
    const qreal half = 50 * spread;
    QTest::touchEvent(w, TouchScreen())
        .release(0, (middle - QPointF(half, 0)).toPoint(), w)
        .release(1, (middle + QPointF(half, 0)).toPoint(), w);
    QTEST(f.form->View().ZoomPercent(), "to");
    QCOMPARE(f.form->Abacus, (AbacusState{0, 0, 0, 10}));
}

// The first finger lands on "u" and rests there; a second one joins it,
// moves away (the zoom grows) and back (the zoom is 100% again, "u" under
// the first finger as before), past the press-and-hold time: "u" is
// neither clicked nor held.
void TestZoom::pinchOnAButtonClicksNothing()
{
    FormFixture f;
    QVERIFY(f.ok);
    QWidget* w = f.form.get();
    const QPoint u = FormFixture::Centre(f.Button(1));
    f.form->Abacus.UnitsCount = 3;
    QTest::touchEvent(w, TouchScreen()).press(0, u, w);
    QTRY_VERIFY(f.Button(1)->isDown());
    QTest::touchEvent(w, TouchScreen()).move(0, u, w).press(1, u - QPoint(200, 0), w);
    QVERIFY(!f.Button(1)->isDown());
    // The first finger trembles a pixel, as a resting finger does.
    const QPoint resting = u + QPoint(1, 0);
    QTest::touchEvent(w, TouchScreen()).move(0, resting, w).move(1, u - QPoint(320, 0), w);
    QCOMPARE(f.form->View().ZoomPercent(), 150);
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 200);
    QTest::touchEvent(w, TouchScreen()).move(0, u, w).move(1, u - QPoint(200, 0), w);
    QCOMPARE(f.form->View().ZoomPercent(), 100);
    QTest::touchEvent(w, TouchScreen()).move(0, resting, w).move(1, u - QPoint(201, 0), w);
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 200);
    QTest::touchEvent(w, TouchScreen()).release(0, u, w).release(1, u - QPoint(201, 0), w);
    QCOMPARE(f.form->View().ZoomPercent(), 100);
    QCOMPARE(f.form->Abacus.UnitsCount, 3);
    QVERIFY(!f.Image(1)->HasSurface());
    // And the next tap on "u" clicks it.
    QTest::touchEvent(w, TouchScreen()).press(0, u, w);
    QTest::touchEvent(w, TouchScreen()).release(0, u, w);
    QCOMPARE(f.form->Abacus.UnitsCount, 4);
}

void TestZoom::fullScreenAndBack()
{
    FormFixture f(true);
    QVERIFY(f.ok);
    QAction* fullScreen = Action(f, "FullScreen");
    f.form->View().SetZoomPercent(175);
    // Escape while maximized changes nothing.
    QTest::keyClick(f.Button(1), Qt::Key_Escape);
    QVERIFY(f.form->isMaximized());
    QVERIFY(!f.form->isFullScreen());

    QTest::keyClick(f.Button(1), Qt::Key_F11);
    QTRY_VERIFY(f.form->isFullScreen());
    QVERIFY(fullScreen->isChecked());
    QCOMPARE(f.form->View().ZoomPercent(), 175);
    QCOMPARE(QApplication::focusWidget(), f.Button(1));
    QTest::keyClick(f.Button(1), Qt::Key_Escape);
    QTRY_VERIFY(!f.form->isFullScreen());
    QVERIFY(f.form->isMaximized());
    QVERIFY(!fullScreen->isChecked());

    QTest::keyClick(f.Button(1), Qt::Key_F11);
    QTRY_VERIFY(f.form->isFullScreen());
    QTest::keyClick(f.Button(1), Qt::Key_F11);
    QTRY_VERIFY(f.form->isMaximized());
    QCOMPARE(f.form->View().ZoomPercent(), 175);
    QCOMPARE(f.form->Abacus, (AbacusState{0, 0, 0, 10}));
}

void TestZoom::fitsTheWindow_data()
{
    QTest::addColumn<QSize>("room");
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<bool>("scrolls");

    QTest::newRow("twice the layout: 200%") << QSize(1538, 1122) << 2.0 << false;
    QTest::newRow("wide, the height decides") << QSize(1400, 700) << 700 / 561.0 << false;
    QTest::newRow("tall, the width decides") << QSize(1054, 1500) << 1054 / 769.0 << false;
    QTest::newRow("between 200% and 400%") << QSize(1780, 1300) << 1780 / 769.0 << false;
    QTest::newRow("smaller than the layout") << QSize(600, 500) << 600 / 769.0 << false;
    QTest::newRow("too small even at 50%") << QSize(300, 200) << 0.5 << true;
    QTest::newRow("larger than 400%") << QSize(3500, 2500) << 4.0 << false;
}

// The fit through the menu: the largest factor at which the layout fits,
// held to 50%-400%, the layout centred, the entry checked; the rods drawn
// at the factor, the pictures from the copy that gives each device pixel
// its own, and a click on "u" adds a bead where it shows.
void TestZoom::fitsTheWindow()
{
    QFETCH(QSize, room);
    QFETCH(qreal, factor);
    QFETCH(bool, scrolls);
    FormFixture f;
    QVERIFY(f.ok);
    SizeViewTo(f, room);
    const int face = f.Button(1)->font().pixelSize();
    QVERIFY(face > 0);
    QVERIFY(!Action(f, "FitToWindow")->isChecked());
    Choose(f, "FitToWindow");
    QVERIFY(f.form->View().Fitting());
    QVERIFY(Action(f, "FitToWindow")->isChecked());
    QCOMPARE(f.form->View().ShownFactor(), factor);
    QCOMPARE(f.form->View().ZoomPercent(), 100);

    auto* scroll = f.Control<QScrollArea>("FormScroll");
    QTRY_COMPARE(scroll->horizontalScrollBar()->isVisible(), scrolls);
    const QSize shown(qRound(Layout.width() * factor), qRound(Layout.height() * factor));
    const QPoint offset =
        scrolls ? QPoint()
                : QPoint((room.width() - shown.width()) / 2, (room.height() - shown.height()) / 2);
    QVERIFY(offset.x() >= 0 && offset.y() >= 0);
    // Centred: as much room on either side, to a pixel.
    QVERIFY(scrolls || std::abs(room.width() - shown.width() - 2 * offset.x()) <= 1);
    QVERIFY(scrolls || std::abs(room.height() - shown.height() - 2 * offset.y()) <= 1);
    QCOMPARE(f.Button(1)->geometry(), Placed({464, 520, 89, 41}, factor, offset));
    QCOMPARE(f.Image(1)->geometry(), Placed({480, 16, 65, 497}, factor, offset));
    QCOMPARE(f.Button(1)->font().pixelSize(), qRound(face * factor));

    const qreal dpr = f.Image(7)->devicePixelRatioF();
    for (ImageBox* image : {f.Image(6), f.Image(7)}) {
        // A stretched picture fills its control, whose edges are rounded.
        const qreal needed =
            image->stretch()
                ? qMax(dpr * factor, qreal(image->width()) * dpr / image->LayoutSize().width())
                : dpr * factor;
        const qreal copy = image->Picture().devicePixelRatio();
        QVERIFY2(copy >= needed && (copy == 1 || copy / 2 < needed),
                 qPrintable(QStringLiteral("%1: copy @%2x for %3")
                                .arg(image->objectName())
                                .arg(copy)
                                .arg(needed)));
    }

    scroll->ensureWidgetVisible(f.Button(1));
    QTest::mouseClick(f.Button(1), Qt::LeftButton, {}, f.Button(1)->rect().center());
    QCOMPARE(f.form->Abacus.UnitsCount, 1);
    const QImage shot = f.Control("FormContent")->grab().toImage();
    const auto pixel = [&](QPointF layout) {
        const QPointF at = QPointF(offset) + (layout + QPointF(0.5, 0.5)) * factor;
        return shot.pixelColor((at * shot.devicePixelRatio()).toPoint());
    };
    const QColor bead = f.Image(1)->Surface().pixelColor(f.Image(1)->Surface().width() / 2,
                                                         f.Image(1)->Surface().height() -
                                                             qRound(16 * factor * dpr));
    QVERIFY(bead != White);
    // The middle of the units rod's slot 1 and slot 2.
    QCOMPARE(pixel({480 + 32, 16 + 497 - 33 + 16}), bead);
    QCOMPARE(pixel({480 + 32, 16 + 497 - 66 + 16}), White);
}

// The strip shown is part of what is fitted, and hidden it is not; the fit
// follows the window's size.
void TestZoom::fitTakesInTheStrip()
{
    FormFixture f;
    QVERIFY(f.ok);
    SizeViewTo(f, QSize(1600, 1000));
    Choose(f, "FitToWindow");
    QCOMPARE(f.form->View().ShownFactor(), 1000 / 561.0);

    QTest::keyClick(f.form.get(), Qt::Key_E, Qt::ControlModifier);
    QTRY_VERIFY(f.form->ExercisesPart() != nullptr &&
                f.form->ExercisesPart()->Strip()->isVisible());
    const qreal factor = 1600.0 / WithStrip.width();
    QCOMPARE(f.form->View().ShownFactor(), factor);
    const QPoint offset(0, (1000 - qRound(WithStrip.height() * factor)) / 2);
    QCOMPARE(f.form->ExercisesPart()->Strip()->geometry(),
             Placed({ExerciseStrip::Left, 0, ExerciseStrip::Width, ExerciseStrip::Height}, factor,
                    offset));
    QCOMPARE(f.Button(1)->geometry(), Placed({464, 520, 89, 41}, factor, offset));
    QVERIFY(!f.Control<QScrollArea>("FormScroll")->horizontalScrollBar()->isVisible());

    QTest::keyClick(f.form.get(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(!f.form->ExercisesPart()->Strip()->isVisible());
    QCOMPARE(f.form->View().ShownFactor(), 1000 / 561.0);
    // And the window resized.
    SizeViewTo(f, QSize(1000, 1000));
    QCOMPARE(f.form->View().ShownFactor(), 1000 / 769.0);
}

void TestZoom::zoomCommandsLeaveTheFit_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("to");

    // Fitted at 1054 / 769, about 137%.
    QTest::newRow("Ctrl and +: the step above") << "ctrl+" << 150;
    QTest::newRow("Ctrl and -: the step below") << "ctrl-" << 125;
    QTest::newRow("Ctrl and 0: 100%") << "ctrl0" << 100;
    QTest::newRow("the wheel away: the step above") << "wheel" << 150;
    QTest::newRow("a pinch, the fingers still: the nearest step") << "pinch" << 150;
}

void TestZoom::zoomCommandsLeaveTheFit()
{
    QFETCH(QString, command);
    QFETCH(int, to);
    FormFixture f;
    QVERIFY(f.ok);
    SizeViewTo(f, QSize(1054, 1500));
    Choose(f, "FitToWindow");
    QVERIFY(f.form->View().Fitting());

    QWidget* w = f.form.get();
    if (command == QLatin1String("ctrl+")) {
        QTest::keyClick(w, Qt::Key_Plus, Qt::ControlModifier);
    } else if (command == QLatin1String("ctrl-")) {
        QTest::keyClick(w, Qt::Key_Minus, Qt::ControlModifier);
    } else if (command == QLatin1String("ctrl0")) {
        QTest::keyClick(w, Qt::Key_0, Qt::ControlModifier);
    } else if (command == QLatin1String("wheel")) {
        Turn(f.Button(1), 120, Qt::ControlModifier);
    } else {
        const QPoint a = FormFixture::Centre(f.Button(1));
        const QPoint b = FormFixture::Centre(f.Button(2));
        QTest::touchEvent(w, TouchScreen()).press(0, a, w).press(1, b, w);
        QTest::touchEvent(w, TouchScreen()).move(0, a, w).move(1, b, w);
        QTest::touchEvent(w, TouchScreen()).release(0, a, w).release(1, b, w);
    }
    QTRY_VERIFY(!f.form->View().Fitting());
    QVERIFY(!Action(f, "FitToWindow")->isChecked());
    QCOMPARE(f.form->View().ZoomPercent(), to);
    QCOMPARE(f.form->View().ShownFactor(), to / 100.0);
    // From the layout's top-left corner again.
    QCOMPARE(f.Button(1)->geometry(), Placed({464, 520, 89, 41}, to / 100.0, QPoint()));
    // The window's size changes nothing now.
    SizeViewTo(f, QSize(900, 900));
    QCOMPARE(f.form->View().ShownFactor(), to / 100.0);
}

// At 100% the fit turned on and off again gives back the window as it was.
void TestZoom::fitOffGivesBackTheWindowAsItWas()
{
    FormFixture f;
    QVERIFY(f.ok);
    SizeViewTo(f, QSize(1200, 900));
    f.form->DrawBead(Rod::Units, 1, Red);
    const QImage before = f.form->grab().toImage();
    Choose(f, "FitToWindow");
    QVERIFY(f.form->View().ShownFactor() > 1.5);
    QVERIFY(f.form->grab().toImage() != before);
    Choose(f, "FitToWindow");
    QVERIFY(!f.form->View().Fitting());
    QCOMPARE(f.form->View().ShownFactor(), 1.0);
    QVERIFY(f.form->grab().toImage() == before);
}

// Until the user sets the fit, full screen fits and leaving it goes back
// to the step; once set, it holds in and out of full screen.
void TestZoom::fitFollowsFullScreenUntilSet()
{
    FormFixture f(true);
    QVERIFY(f.ok);
    QTRY_VERIFY(f.form->isMaximized());
    QTest::keyClick(f.Button(1), Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(!f.form->View().Fitting());
    QTest::keyClick(f.Button(1), Qt::Key_F11);
    QTRY_VERIFY(f.form->isFullScreen());
    const QSize screen = f.form->screen()->size();
    const qreal fitted =
        std::min(qreal(screen.width()) / Layout.width(), qreal(screen.height()) / Layout.height());
    QTRY_COMPARE(f.form->View().ShownFactor(), std::clamp(fitted, 0.5, 4.0));
    QVERIFY(f.form->View().Fitting());
    QVERIFY(Action(f, "FitToWindow")->isChecked());
    QTest::keyClick(f.Button(1), Qt::Key_Escape);
    QTRY_VERIFY(f.form->isMaximized());
    QVERIFY(!f.form->View().Fitting());
    QCOMPARE(f.form->View().ShownFactor(), 1.1);

    // Set off in full screen, it stays off there.
    QTest::keyClick(f.Button(1), Qt::Key_F11);
    QTRY_VERIFY(f.form->View().Fitting());
    Choose(f, "FitToWindow");
    QVERIFY(!f.form->View().Fitting());
    QCOMPARE(f.form->View().ShownFactor(), 1.1);
    QTest::keyClick(f.Button(1), Qt::Key_Escape);
    QTRY_VERIFY(f.form->isMaximized());
    QTest::keyClick(f.Button(1), Qt::Key_F11);
    QTRY_VERIFY(f.form->isFullScreen());
    QCOMPARE(f.form->View().ShownFactor(), 1.1);
    // Set on, it stays on out of it.
    Choose(f, "FitToWindow");
    QTest::keyClick(f.Button(1), Qt::Key_Escape);
    QTRY_VERIFY(f.form->isMaximized());
    QTRY_VERIFY(f.form->View().Fitting());
    QVERIFY(Action(f, "FitToWindow")->isChecked());
}

void TestZoom::fitKept_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("fitting");
    QTest::addColumn<bool>("toldOnce"); // the file says whether to fit

    const QByteArray zoom("[View]\nZoom=150\n");
    QTest::newRow("not set, maximized") << zoom << false << false << false;
    QTest::newRow("not set, full screen") << zoom + "FullScreen=true\n" << true << true << false;
    QTest::newRow("set off, full screen") << zoom + "FullScreen=true\nFit=false\n"
                                          << true << false << true;
    QTest::newRow("set on, maximized") << zoom + "Fit=true\n" << false << true << true;
    QTest::newRow("garbled, full screen") << zoom + "FullScreen=true\nFit=perhaps\n"
                                          << true << true << false;
    QTest::newRow("garbled, maximized") << zoom + "Fit=1\n" << false << false << false;
}

// The fit as the file holds it, and set through the menu, kept for the
// next start; a garbled value is as none.
void TestZoom::fitKept()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, fullScreen);
    QFETCH(bool, fitting);
    QFETCH(bool, toldOnce);
    QDir(config_.filePath(QStringLiteral("velbo"))).removeRecursively();
    QVERIFY(QDir().mkpath(config_.filePath(QStringLiteral("velbo"))));
    {
        QFile file(config_.filePath(QStringLiteral("velbo/velbo.conf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    QCOMPARE(ViewSettings::Load().fit.has_value(), toldOnce);
    {
        BoxAnswerer boxes;
        ViewSettings settings;
        settings.StartReading();
        QTRY_VERIFY(settings.Read().has_value());
        FormFixture f;
        QVERIFY(f.ok);
        f.form->View().ShowAsLeft(&settings);
        QTRY_COMPARE(f.form->isFullScreen(), fullScreen);
        QTRY_COMPARE(f.form->View().Fitting(), fitting);
        QCOMPARE(Action(f, "FitToWindow")->isChecked(), fitting);
        QCOMPARE(f.form->View().ZoomPercent(), 150);
        QVERIFY(fitting || f.form->View().ShownFactor() == 1.5);
        QCOMPARE(boxes.texts, QStringList());
        Choose(f, "FitToWindow");
        QVERIFY(settings.WaitForWrites(5000));
    }
    QCOMPARE(ViewSettings::Load(), (ViewState{150, fullScreen, !fitting}));
}

void TestZoom::menuOnTheBareBackground()
{
    FormFixture f;
    QVERIFY(f.ok);
    QMenu* menu = Menu(f);
    QVERIFY(!menu->isVisible());
    RightClick(f.Control("FormContent"), Bare);
    QTRY_VERIFY(menu->isVisible());

    // Its entries, with their keys shown.
    QStringList entries;
    for (const QAction* a : menu->actions()) {
        if (!a->isSeparator()) {
            entries << a->text() + QLatin1Char('\t') + a->shortcut().toString();
        }
    }
    QCOMPARE(entries,
             (QStringList{"Ingrandisci\tCtrl++", "Rimpicciolisci\tCtrl+-",
                          "Dimensione effettiva\tCtrl+0", "Schermo intero\tF11",
                          "Adatta alla finestra\t", "Annulla\tCtrl+Z", "Ripeti\tCtrl+Shift+Z",
                          "Esercizi\tCtrl+E", "Impostazioni degli esercizi…\t"}));
    QVERIFY(Action(f, "FullScreen")->isCheckable());
    QVERIFY(Action(f, "FitToWindow")->isCheckable());
    QCOMPARE(QAccessible::queryAccessibleInterface(menu)->role(), QAccessible::PopupMenu);

    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(f.form->View().ZoomPercent(), 100);
    QVERIFY(!f.form->isFullScreen());
}

void TestZoom::noMenuOnAControl()
{
    FormFixture f;
    QVERIFY(f.ok);
    f.form->Abacus.UnitsCount = 2;
    f.form->DrawBead(Rod::Units, 1, Red);
    f.form->DrawBead(Rod::Units, 2, Red);
    // The right button on "u" still empties its rod, and opens nothing;
    // nor does it on a rod, the panel or a label.
    RightClick(f.Button(1), f.Button(1)->rect().center());
    QCOMPARE(f.form->Abacus.UnitsCount, 0);
    QCOMPARE(FormFixture::BeadsShown(f.Image(1), Red), 0);
    for (QWidget* control : {f.Control("Image2"), f.Control("Panel1"), f.Control("Label5"),
                             static_cast<QWidget*>(f.Button(4))}) {
        RightClick(control, QPoint(3, 3));
    }
    QTest::qWait(100);
    QVERIFY(!Menu(f)->isVisible());
}

void TestZoom::menuKeysOpenTheMenuOnly_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << 0;
    QTest::newRow("Shift and F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

// From the keyboard the menu opens beside the focused bead button, whose
// rod keeps its beads.
void TestZoom::menuKeysOpenTheMenuOnly()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    FormFixture f;
    QVERIFY(f.ok);
    f.form->Abacus.UnitsCount = 2;
    f.form->DrawBead(Rod::Units, 1, Red);
    f.form->DrawBead(Rod::Units, 2, Red);
    QCOMPARE(QApplication::focusWidget(), f.Button(1));
    QTest::keyClick(f.Button(1), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(Menu(f)->isVisible());
    QCOMPARE(f.form->Abacus.UnitsCount, 2);
    QCOMPARE(FormFixture::BeadsShown(f.Image(1), Red), 2);
    QTest::keyClick(Menu(f), Qt::Key_Escape);
    QTRY_VERIFY(!Menu(f)->isVisible());
    QCOMPARE(f.form->Abacus.UnitsCount, 2);
}

void TestZoom::menuEntriesRunTheCommands()
{
    FormFixture f(true);
    QVERIFY(f.ok);
    QMenu* menu = Menu(f);
    const auto choose = [&](const char* name) {
        RightClick(f.Control("FormContent"), Bare);
        QTRY_VERIFY(menu->isVisible());
        QAction* action = Action(f, name);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QTRY_VERIFY(!menu->isVisible());
    };
    choose("ZoomIn");
    QCOMPARE(f.form->View().ZoomPercent(), 110);
    choose("ZoomIn");
    QCOMPARE(f.form->View().ZoomPercent(), 125);
    choose("ZoomOut");
    QCOMPARE(f.form->View().ZoomPercent(), 110);
    choose("ActualSize");
    QCOMPARE(f.form->View().ZoomPercent(), 100);
    choose("FullScreen");
    QTRY_VERIFY(f.form->isFullScreen());
    QVERIFY(Action(f, "FullScreen")->isChecked());
    choose("FullScreen");
    QTRY_VERIFY(f.form->isMaximized());
    QVERIFY(!Action(f, "FullScreen")->isChecked());
    // Undo and redo, greyed while there is nothing to go back or forth to.
    QVERIFY(!Action(f, "Action4")->isEnabled());
    QVERIFY(!Action(f, "Action5")->isEnabled());
    QTest::mouseClick(f.Button(1), Qt::LeftButton, {}, f.Button(1)->rect().center());
    QCOMPARE(f.form->Abacus.UnitsCount, 1);
    choose("Action4");
    QCOMPARE(f.form->Abacus.UnitsCount, 0);
    QVERIFY(!Action(f, "Action4")->isEnabled());
    choose("Action5");
    QCOMPARE(f.form->Abacus.UnitsCount, 1);
    // With steps to go back to, the entries keep their words alone.
    QCOMPARE(Action(f, "Action4")->text(), QStringLiteral("Annulla"));
    QCOMPARE(Action(f, "Action5")->text(), QStringLiteral("Ripeti"));
    // At the ends of the steps the entry that would pass them is greyed.
    f.form->View().SetZoomPercent(400);
    QVERIFY(!Action(f, "ZoomIn")->isEnabled());
    QVERIFY(Action(f, "ZoomOut")->isEnabled());
}

void TestZoom::fingerHeldOnTheBackgroundOpensTheMenu()
{
    FormFixture f;
    QVERIFY(f.ok);
    QWidget* w = f.form.get();
    const QPoint background = f.Control("FormContent")->mapTo(w, Bare);
    // A tap is no hold.
    QTest::touchEvent(w, TouchScreen()).press(0, background, w);
    QTest::touchEvent(w, TouchScreen()).release(0, background, w);
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 200);
    QVERIFY(!Menu(f)->isVisible());
    // A finger held still is.
    QTest::touchEvent(w, TouchScreen()).press(0, background, w);
    QTRY_VERIFY(Menu(f)->isVisible());
    QTest::touchEvent(w, TouchScreen()).release(0, background, w);
    QTest::qWait(50);
    // Lifting it chooses nothing.
    QVERIFY(Menu(f)->isVisible());
    QCOMPARE(f.form->View().ZoomPercent(), 100);
    QTest::keyClick(Menu(f), Qt::Key_Escape);
    QTRY_VERIFY(!Menu(f)->isVisible());
}

void TestZoom::settingsRoundTrip()
{
    QDir(config_.filePath(QStringLiteral("velbo"))).removeRecursively();
    QCOMPARE(ViewSettings::Load(), ViewState{});
    ViewSettings::Store({150, true});
    QCOMPARE(ViewSettings::Load(), (ViewState{150, true}));
    QVERIFY(QFile::exists(config_.filePath(QStringLiteral("velbo/velbo.conf"))));

    // Through a window: what it was left in is what the next one reads.
    {
        ViewSettings settings;
        settings.StartReading();
        QTRY_VERIFY(settings.Read().has_value());
        FormFixture f;
        QVERIFY(f.ok);
        f.form->View().ShowAsLeft(&settings);
        QCOMPARE(f.form->View().ZoomPercent(), 150);
        QTRY_VERIFY(f.form->isFullScreen());
        QTest::keyClick(f.Button(1), Qt::Key_Escape);
        QTRY_VERIFY(f.form->isMaximized());
        QTest::keyClick(f.Button(1), Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(settings.WaitForWrites(5000));
    }
    QCOMPARE(ViewSettings::Load(), (ViewState{175, false}));
}

// A relative XDG_CONFIG_HOME names no folder: the file in the working
// folder it would lead to is neither read nor written, and the view is kept
// in the home's .config.
void TestZoom::settingsNotFromTheWorkingFolder()
{
    QTemporaryDir home;
    QTemporaryDir work;
    QVERIFY(home.isValid() && work.isValid());
    const QString planted = work.filePath(QStringLiteral("conf/velbo/velbo.conf"));
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("conf/velbo"))));
    {
        QFile file(planted);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[View]\nZoom=200\nFullScreen=true\n");
    }
    const QString before = QDir::currentPath();
    const QByteArray oldHome = qgetenv("HOME");
    QVERIFY(QDir::setCurrent(work.path()));
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", "conf");
    const ViewState read = ViewSettings::Load();
    ViewSettings::Store({125, false});
    QFile plantedFile(planted);
    QVERIFY(plantedFile.open(QIODevice::ReadOnly));
    const QByteArray plantedAfter = plantedFile.readAll();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    qputenv("HOME", oldHome);
    QDir::setCurrent(before);

    QCOMPARE(read, ViewState{});
    QCOMPARE(plantedAfter, QByteArray("[View]\nZoom=200\nFullScreen=true\n"));
    QVERIFY(QFile::exists(home.filePath(QStringLiteral(".config/velbo/velbo.conf"))));
}

void TestZoom::settingsUnusable_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("folder"); // a folder where the file should be

    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("garbled bytes")
        << QByteArray("\x89PNG\r\n\x1a\n\0\0\xff\xfe[View\nZoom", 22) << false;
    QTest::newRow("an unclosed section")
        << QByteArray("[View\nZoom=200\nFullScreen=true\n") << false;
    QTest::newRow("not a step") << QByteArray("[View]\nZoom=333\nFullScreen=maybe\n") << false;
    QTest::newRow("not a number") << QByteArray("[View]\nZoom=big\n") << false;
    QTest::newRow("a folder, unreadable as a file") << QByteArray() << true;
}

void TestZoom::settingsUnusable()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, folder);
    QDir(config_.filePath(QStringLiteral("velbo"))).removeRecursively();
    const QString path = config_.filePath(QStringLiteral("velbo/velbo.conf"));
    if (folder) {
        QVERIFY(QDir().mkpath(path));
    } else if (!contents.isEmpty()) {
        QVERIFY(QDir().mkpath(config_.filePath(QStringLiteral("velbo"))));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // Read once, as the program reads it (Qt keeps what it read of a file
    // for the process's later reads, but not whether it was garbled).

    BoxAnswerer boxes;
    ViewSettings settings;
    settings.StartReading();
    QTRY_VERIFY(settings.Read().has_value());
    FormFixture f;
    QVERIFY(f.ok);
    f.form->View().ShowAsLeft(&settings);
    QTRY_VERIFY(f.form->isMaximized());
    QCOMPARE(f.form->View().ZoomPercent(), 100);
    QVERIFY(!f.form->isFullScreen());
    QCOMPARE(boxes.texts, QStringList());
}

// A view read after the window has opened is taken, unless the user has
// changed it in the meantime.
void TestZoom::windowOpensAsLeft()
{
    QDir(config_.filePath(QStringLiteral("velbo"))).removeRecursively();
    ViewSettings::Store({250, false});
    {
        ViewSettings settings;
        FormFixture f;
        QVERIFY(f.ok);
        f.form->View().ShowAsLeft(&settings);
        QTRY_VERIFY(f.form->isMaximized());
        QCOMPARE(f.form->View().ZoomPercent(), 100);
        settings.StartReading();
        QTRY_COMPARE(f.form->View().ZoomPercent(), 250);
    }
    {
        ViewSettings settings;
        FormFixture f;
        QVERIFY(f.ok);
        f.form->View().ShowAsLeft(&settings);
        // Read, but not yet told: the window hears of it at the next turn
        // of its event loop, after the user's Ctrl and minus.
        settings.StartReading();
        while (!settings.Read().has_value()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QTest::keyClick(f.Button(1), Qt::Key_Minus, Qt::ControlModifier);
        QTest::qWait(50);
        QCOMPARE(f.form->View().ZoomPercent(), 90);
        QVERIFY(settings.WaitForWrites(5000));
    }
    QCOMPARE(ViewSettings::Load(), (ViewState{90, false}));
}

void TestZoom::anUnchangedViewIsNotWritten_data()
{
    QTest::addColumn<bool>("readFirst");
    QTest::newRow("read before the window shows") << true;
    QTest::newRow("read after the window has opened") << false;
}

// The view the file holds, as read or as last written, is not written
// again: a file laid out by hand, spaces and all, stays as it is while the
// window shows the view it holds and a key leaves that view as it is.
void TestZoom::anUnchangedViewIsNotWritten()
{
    QFETCH(bool, readFirst);
    QDir(config_.filePath(QStringLiteral("velbo"))).removeRecursively();
    QVERIFY(QDir().mkpath(config_.filePath(QStringLiteral("velbo"))));
    const QString path = config_.filePath(QStringLiteral("velbo/velbo.conf"));
    const auto lay = [&](const QByteArray& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(text) == text.size();
    };
    const auto contents = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray atTheBottom("[View]\nZoom = 50\nFullScreen = false\n");
    QVERIFY(lay(atTheBottom));
    ViewSettings settings;
    if (readFirst) {
        settings.StartReading();
        QTRY_VERIFY(settings.Read().has_value());
    }
    FormFixture f;
    QVERIFY(f.ok);
    f.form->View().ShowAsLeft(&settings);
    if (!readFirst) {
        settings.StartReading();
    }
    QTRY_COMPARE(f.form->View().ZoomPercent(), 50);
    QTRY_VERIFY(f.form->isMaximized());
    // Ctrl and minus at the bottom of the steps: the same view.
    QTest::keyClick(f.Button(1), Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(settings.WaitForWrites(5000));
    QCOMPARE(contents(), atTheBottom);

    // Each change is written; the view last written is not written again.
    for (int n = 0; n < 13; ++n) {
        QTest::keyClick(f.Button(1), Qt::Key_Plus, Qt::ControlModifier);
    }
    QCOMPARE(f.form->View().ZoomPercent(), 400);
    QVERIFY(settings.WaitForWrites(5000));
    QCOMPARE(ViewSettings::Load(), (ViewState{400, false}));
    const QByteArray atTheTop("[View]\nZoom = 400\nFullScreen = false\n");
    QVERIFY(lay(atTheTop));
    QTest::keyClick(f.Button(1), Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(settings.WaitForWrites(5000));
    QCOMPARE(contents(), atTheTop);
}

// A view file that never answers, as one on a share that stopped
// answering: a named pipe that nobody writes to holds its reader. The
// window opens, its view changes and it closes as if the file were not
// there, and the view's last write is given its second at the end.
void TestZoom::aFileThatNeverAnswersHoldsNothing()
{
    QDir(config_.filePath(QStringLiteral("velbo"))).removeRecursively();
    QVERIFY(QDir().mkpath(config_.filePath(QStringLiteral("velbo"))));
    const QString path = config_.filePath(QStringLiteral("velbo/velbo.conf"));
    const QByteArray pipe = QFile::encodeName(path);
    QVERIFY(mkfifo(pipe.constData(), 0600) == 0);
    // The pipe answers at last (an empty file) once the test is over, or
    // from 10 s on should the window be the one held by it.
    const auto answer = [&pipe] {
        const int fd = open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            close(fd);
        }
        return fd >= 0;
    };
    std::jthread watchdog([&answer](std::stop_token stop) {
        for (int n = 0; n < 100 && !stop.stop_requested(); ++n) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        while (!stop.stop_requested()) {
            answer();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto release = qScopeGuard([&] {
        watchdog.request_stop();
        watchdog.join();
        // The view's write, queued behind the reading, reads the file again
        // before it replaces the pipe with the file it writes; until it has,
        // every other QSettings of this process on the file waits for it.
        for (int n = 0; n < 200 && !(answer(), QFileInfo(path).isFile()); ++n) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    auto settings = std::make_unique<ViewSettings>();
    settings->StartReading();
    {
        FormFixture f;
        QVERIFY(f.ok);
        f.form->View().ShowAsLeft(settings.get());
        QTRY_VERIFY(f.form->isMaximized());
        QTest::keyClick(f.Button(1), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(f.form->View().ZoomPercent(), 110);
        // Still held: the window did not read it itself.
        QVERIFY(!settings->Read().has_value());
    }
    QElapsedTimer end;
    end.start();
    settings.reset();
    // A second for the write, not the write itself.
    const qint64 endMs = end.elapsed();
    QVERIFY2(endMs >= 900 && endMs < 3000, qPrintable(QStringLiteral("%1 ms").arg(endMs)));
}

QTEST_MAIN(TestZoom)
#include "tst_zoom.moc"
