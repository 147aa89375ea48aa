// The window on a real X server with a window manager, started as the
// program starts it: maximized, scroll bars only when the screen is too
// small for the layout, and "u" holding the keyboard focus so that a real
// Space key press reaches it; the keys that stand in for the mouse, typed
// through the X server's own keyboard map.
#include "FormFixture.h"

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
};

namespace {

// A real key press through the X server, to whichever window has the focus.
int Type(const char* keys)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), QString::fromLatin1(keys)});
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

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"
