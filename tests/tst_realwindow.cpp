// The window on a real X server with a window manager, started as the
// program starts it: maximized, scroll bars only when the screen is too
// small for the layout, and "u" holding the keyboard focus so that a real
// Space key press reaches it; the keys that stand in for the mouse, typed
// through the X server's own keyboard map; the zoom keys, full screen as
// the window manager sets it (_NET_WM_STATE), the layout fitted to the
// screen there, and the background menu from the keyboard and the mouse.
#include "FormFixture.h"
#include "WindowView.h"
#include "Zoom.h"

#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

class TestRealWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void opensMaximizedWithScrollBarsOnlyWhenTooSmall();
    void spaceRightAfterStartClicksU();
    void keysThroughTheXServer_data();
    void keysThroughTheXServer();
    void zoomKeysThroughTheXServer_data();
    void zoomKeysThroughTheXServer();
    void fullScreenAsTheWindowManagerSetsIt();
    void fullScreenFitsTheScreen();
    void menuFromTheKeyboard_data();
    void menuFromTheKeyboard();
    void menuFromARightClick();
};

namespace {

// A real key press through the X server, to whichever window has the focus.
int Type(const char* keys)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), QString::fromLatin1(keys)});
}

// The window manager's state of a window, as xprop reads it from the X
// server: "_NET_WM_STATE_FULLSCREEN, ..." or the like.
QString WindowManagerState(const QWidget* window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished(30000);
    return QString::fromLatin1(xprop.readAllStandardOutput());
}

} // namespace

void TestRealWindow::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestRealWindow::opensMaximizedWithScrollBarsOnlyWhenTooSmall()
{
    FormFixture f(true);
    QVERIFY(f.ok);
    QTRY_VERIFY(f.form->isMaximized());
    const QRect available = f.form->screen()->availableGeometry();
    // The window manager gives the maximized window the whole work area.
    QTRY_COMPARE(f.form->frameGeometry().size(), available.size());

    auto* scroll = f.Control<QScrollArea>("FormScroll");
    const bool tooSmall = available.width() < 769 || available.height() < 561;
    qInfo() << "work area" << available.size() << "view" << scroll->viewport()->size();
    // Both screens of the suite are either roomy or smaller in both directions.
    QTRY_COMPARE(scroll->horizontalScrollBar()->isVisible(), tooSmall);
    QTRY_COMPARE(scroll->verticalScrollBar()->isVisible(), tooSmall);
    // The content is shown from its top-left corner and keeps its layout.
    QWidget* content = f.Control("FormContent");
    QCOMPARE(content->pos(), QPoint(0, 0));
    QCOMPARE(f.Button(1)->geometry(), QRect(464, 520, 89, 41));
}

void TestRealWindow::spaceRightAfterStartClicksU()
{
    FormFixture f(true);
    QVERIFY(f.ok);
    QTRY_VERIFY(f.form->isMaximized());
    QCOMPARE(QApplication::focusWidget(), f.Button(1));
    QVERIFY(f.Button(1)->isDefault());

    QCOMPARE(Type("space"), 0);
    QTRY_COMPARE(f.form->Abacus.UnitsCount, 1);
    QCOMPARE(FormFixture::RodPixel(f.Image(1), FormFixture::SlotCentre(1).x(),
                                   FormFixture::SlotCentre(1).y()),
             BeadColours::Units);
}

void TestRealWindow::keysThroughTheXServer_data()
{
    QTest::addColumn<QString>("key"); // an X key name
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("units");

    // "plus" is Shift and "=" on the server's US keyboard map.
    QTest::newRow("+") << "plus" << 11 << 1;
    QTest::newRow("keypad +") << "KP_Add" << 11 << 1;
    QTest::newRow("Page Up") << "Prior" << 11 << 1;
    QTest::newRow("-") << "minus" << 9 << 1;
    QTest::newRow("keypad -") << "KP_Subtract" << 9 << 1;
    QTest::newRow("Page Down") << "Next" << 9 << 1;
    QTest::newRow("Delete") << "Delete" << 10 << 0;
    QTest::newRow("Backspace") << "BackSpace" << 10 << 0;
}

void TestRealWindow::keysThroughTheXServer()
{
    QFETCH(QString, key);
    QFETCH(int, base);
    QFETCH(int, units);
    FormFixture f(true);
    QVERIFY(f.ok);
    QTRY_VERIFY(f.form->isMaximized());
    QCOMPARE(QApplication::focusWidget(), f.Button(1));
    QCOMPARE(Type("space"), 0);
    QTRY_COMPARE(f.form->Abacus.UnitsCount, 1);
    auto* scroll = f.Control<QScrollArea>("FormScroll");
    const int scrolled = scroll->verticalScrollBar()->value();

    QCOMPARE(Type(key.toLatin1().constData()), 0);
    // Each row changes one of the two; each wait ends once its own holds.
    QTRY_COMPARE(f.form->Abacus.Base, base);
    QTRY_COMPARE(f.form->Abacus.UnitsCount, units);
    QCOMPARE(f.Label("Label2")->text(), QString::number(base));
    // The keys leave the focus, and a view too small for the layout, as they were.
    QCOMPARE(QApplication::focusWidget(), f.Button(1));
    QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
}

void TestRealWindow::zoomKeysThroughTheXServer_data()
{
    QTest::addColumn<QString>("keys"); // X key names
    QTest::addColumn<int>("zoom");

    // "plus" is Shift and "=" on the server's US keyboard map.
    QTest::newRow("Ctrl and +") << "ctrl+plus" << 110;
    QTest::newRow("Ctrl and =") << "ctrl+equal" << 110;
    QTest::newRow("Ctrl and keypad +") << "ctrl+KP_Add" << 110;
    QTest::newRow("Ctrl and -") << "ctrl+minus" << 90;
    QTest::newRow("Ctrl and keypad -") << "ctrl+KP_Subtract" << 90;
    QTest::newRow("Ctrl and + twice, then Ctrl and 0") << "ctrl+plus ctrl+plus ctrl+0" << 100;
}

void TestRealWindow::zoomKeysThroughTheXServer()
{
    QFETCH(QString, keys);
    QFETCH(int, zoom);
    FormFixture f(true);
    QVERIFY(f.ok);
    QTRY_VERIFY(f.form->isMaximized());
    QCOMPARE(QApplication::focusWidget(), f.Button(1));
    if (keys.endsWith(QLatin1String("ctrl+0"))) {
        QCOMPARE(Type("ctrl+plus"), 0);
        QTRY_COMPARE(f.form->View().ZoomPercent(), 110);
    }
    for (const QString& key : keys.split(QLatin1Char(' '))) {
        QCOMPARE(Type(key.toLatin1().constData()), 0);
    }
    QTRY_COMPARE(f.form->View().ZoomPercent(), zoom);
    // The abacus and the focus as they were; the base keys untouched.
    QCOMPARE(f.form->Abacus, (AbacusState{0, 0, 0, 10}));
    QCOMPARE(QApplication::focusWidget(), f.Button(1));
}

void TestRealWindow::fullScreenAsTheWindowManagerSetsIt()
{
    FormFixture f(true);
    QVERIFY(f.ok);
    QTRY_VERIFY(WindowManagerState(f.form.get()).contains(QLatin1String("MAXIMIZED_VERT")));
    QVERIFY(!WindowManagerState(f.form.get()).contains(QLatin1String("FULLSCREEN")));
    QCOMPARE(Type("ctrl+plus"), 0);
    QTRY_COMPARE(f.form->View().ZoomPercent(), 110);

    QCOMPARE(Type("F11"), 0);
    QTRY_VERIFY(
        WindowManagerState(f.form.get()).contains(QLatin1String("_NET_WM_STATE_FULLSCREEN")));
    const QRect screen = f.form->screen()->geometry();
    QTRY_COMPARE(f.form->frameGeometry(), screen);
    QCOMPARE(f.form->View().ZoomPercent(), 110);

    // Escape leaves it, back to maximized.
    QCOMPARE(Type("Escape"), 0);
    QTRY_VERIFY(!WindowManagerState(f.form.get()).contains(QLatin1String("FULLSCREEN")));
    QTRY_VERIFY(WindowManagerState(f.form.get()).contains(QLatin1String("MAXIMIZED_VERT")));
    QVERIFY(WindowManagerState(f.form.get()).contains(QLatin1String("MAXIMIZED_HORZ")));
    QTRY_COMPARE(f.form->frameGeometry().size(), f.form->screen()->availableGeometry().size());

    // F11 again, and F11 to leave.
    QCOMPARE(Type("F11"), 0);
    QTRY_VERIFY(
        WindowManagerState(f.form.get()).contains(QLatin1String("_NET_WM_STATE_FULLSCREEN")));
    QCOMPARE(Type("F11"), 0);
    QTRY_VERIFY(!WindowManagerState(f.form.get()).contains(QLatin1String("FULLSCREEN")));
    QTRY_VERIFY(f.form->isMaximized());
    QCOMPARE(f.form->View().ZoomPercent(), 110);
    QCOMPARE(QApplication::focusWidget(), f.Button(1));
}

// Full screen at the window manager's size fits the layout to the screen,
// centred, where a real click on "u" adds a bead; Ctrl and + leaves the
// fit for the step above.
void TestRealWindow::fullScreenFitsTheScreen()
{
    FormFixture f(true);
    QVERIFY(f.ok);
    QTRY_VERIFY(f.form->isMaximized());
    QCOMPARE(Type("F11"), 0);
    QTRY_VERIFY(
        WindowManagerState(f.form.get()).contains(QLatin1String("_NET_WM_STATE_FULLSCREEN")));
    const QRect screen = f.form->screen()->geometry();
    QTRY_COMPARE(f.form->frameGeometry(), screen);
    auto* scroll = f.Control<QScrollArea>("FormScroll");
    QTRY_COMPARE(scroll->viewport()->size(), screen.size());
    const qreal factor =
        std::clamp(std::min(screen.width() / 769.0, screen.height() / 561.0), 0.5, 4.0);
    qInfo() << "screen" << screen.size() << "fitted at" << f.form->View().ShownFactor();
    QTRY_COMPARE(f.form->View().ShownFactor(), factor);
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    // Centred: the units rod's button as far from the middle as the layout
    // makes it.
    const QPoint offset((screen.width() - qRound(769 * factor)) / 2,
                        (screen.height() - qRound(561 * factor)) / 2);
    QCOMPARE(f.Button(1)->pos(), offset + QPoint(qRound(464 * factor), qRound(520 * factor)));

    const QPoint u = f.Button(1)->mapToGlobal(f.Button(1)->rect().center());
    QCOMPARE(
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(u.x()),
                           QString::number(u.y()), QStringLiteral("click"), QStringLiteral("1")}),
        0);
    QTRY_COMPARE(f.form->Abacus.UnitsCount, 1);
    // Drawn at the factor: the middle of slot 1 and of slot 2, scaled.
    const QPointF slot1 = QPointF(FormFixture::SlotCentre(1)) * factor;
    const QPointF slot2 = QPointF(FormFixture::SlotCentre(2)) * factor;
    QCOMPARE(FormFixture::RodPixel(f.Image(1), int(slot1.x()), int(slot1.y())), BeadColours::Units);
    QCOMPARE(FormFixture::RodPixel(f.Image(1), int(slot2.x()), int(slot2.y())), QColor(Qt::white));

    QCOMPARE(Type("ctrl+plus"), 0);
    QTRY_VERIFY(!f.form->View().Fitting());
    QCOMPARE(f.form->View().ZoomPercent(), Zoom::StepAbove(qRound(factor * 100)));
    QVERIFY(f.form->isFullScreen());
}

void TestRealWindow::menuFromTheKeyboard_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("Menu") << "Menu";
    QTest::newRow("Shift and F10") << "shift+F10";
}

// The menu key on "u", whose rod holds beads: one menu opens, the rod keeps
// them, and Escape closes the menu.
void TestRealWindow::menuFromTheKeyboard()
{
    QFETCH(QString, key);
    FormFixture f(true);
    QVERIFY(f.ok);
    QTRY_VERIFY(f.form->isMaximized());
    QCOMPARE(Type("space"), 0);
    QTRY_COMPARE(f.form->Abacus.UnitsCount, 1);
    auto* menu = f.Control<QMenu>("BackgroundMenu");

    QCOMPARE(Type(key.toLatin1().constData()), 0);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), menu);
    QTest::qWait(200);
    QCOMPARE(f.form->Abacus.UnitsCount, 1);
    QCOMPARE(FormFixture::BeadsShown(f.Image(1), QColor(255, 0, 0)), 1);
    QCOMPARE(Type("Escape"), 0);
    QTRY_VERIFY(!menu->isVisible());
    QTest::qWait(200);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QVERIFY(!f.form->isFullScreen());
    QCOMPARE(f.form->Abacus.UnitsCount, 1);
}

void TestRealWindow::menuFromARightClick()
{
    FormFixture f(true);
    QVERIFY(f.ok);
    QTRY_VERIFY(f.form->isMaximized());
    auto* menu = f.Control<QMenu>("BackgroundMenu");
    // On "u": its rod is emptied, no menu.
    QCOMPARE(Type("space"), 0);
    QTRY_COMPARE(f.form->Abacus.UnitsCount, 1);
    // On the small screen, scrolled to it first.
    f.Control<QScrollArea>("FormScroll")->ensureWidgetVisible(f.Button(1));
    const QPoint u = f.Button(1)->mapToGlobal(f.Button(1)->rect().center());
    QCOMPARE(
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(u.x()),
                           QString::number(u.y()), QStringLiteral("click"), QStringLiteral("3")}),
        0);
    QTRY_COMPARE(f.form->Abacus.UnitsCount, 0);
    QTest::qWait(200);
    QVERIFY(!menu->isVisible());
    // On the bare background: the menu.
    f.Control<QScrollArea>("FormScroll")->ensureVisible(0, 0);
    const QPoint bare = f.Control("FormContent")->mapToGlobal(QPoint(4, 4));
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QString::number(bare.x()),
                                QString::number(bare.y()), QStringLiteral("click"),
                                QStringLiteral("3")}),
             0);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(Type("Escape"), 0);
    QTRY_VERIFY(!menu->isVisible());
}

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"
