// The window on a real X server with a window manager, started as the
// program starts it: maximized, scroll bars only when the screen is too
// small for the layout, and "u" holding the keyboard focus so that a real
// Space key press reaches it.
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
};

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

    // A real key press through the X server, to whichever window has the focus.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("key"), QStringLiteral("space")}),
             0);
    QTRY_COMPARE(f.form->Abacus.UnitsCount, 1);
    QCOMPARE(FormFixture::RodPixel(f.Image(1), FormFixture::SlotCentre(1).x(),
                                   FormFixture::SlotCentre(1).y()),
             QColor(255, 0, 0));
}

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"
