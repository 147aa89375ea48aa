// The undo history's held state on its own, with Qt's undo and redo
// actions in a shown widget as the window holds them: their keys typed and
// their menu entries clicked. The stack enables its actions again at every
// step it records; a step recorded while held must leave them greyed, which
// the window, whose changes are refused while held, never asks of it.
#include "UndoHistory.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

struct Fixture
{
    Fixture()
        : history(
              1000, abacus, [this] { return UndoHistory::Look{abacus, {}, {}}; },
              [this](const UndoHistory::Look& look) {
                  UndoHistory::Look replaced{abacus, {}, {}};
                  abacus = look.abacus;
                  return replaced;
              })
    {
        undo = history.CreateUndoAction(&window, QStringLiteral("Annulla"));
        undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
        redo = history.CreateRedoAction(&window, QStringLiteral("Ripeti"));
        redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        for (QAction* action : {undo, redo}) {
            action->setShortcutContext(Qt::WindowShortcut);
            window.addAction(action);
            menu.addAction(action);
        }
        // A right click opens the menu where it was made, as the window's
        // background does.
        window.setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(&window, &QWidget::customContextMenuRequested, &menu,
                         [this](QPoint at) { menu.popup(window.mapToGlobal(at)); });
        window.resize(200, 200);
        window.show();
        window.activateWindow();
        ok = QTest::qWaitForWindowActive(&window);
    }

    void Bead()
    {
        history.Change([this] { ++abacus.UnitsCount; });
    }

    // Opens the menu with a right click and clicks `entry`, as a user does
    // (Qt 6.8's menu may ignore a click on a menu opened from code at the
    // place of the last click, which 6.4's takes).
    void Choose(QAction* entry)
    {
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, QPoint(10, 10));
        QTRY_VERIFY(menu.isVisible());
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(entry).center());
        menu.close();
    }

    AbacusState abacus;
    QWidget window;
    QMenu menu{&window};
    UndoHistory history;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    bool ok = false;
};

} // namespace

class TestUndoHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heldGreysBoth_data();
    void heldGreysBoth();
};

void TestUndoHistory::heldGreysBoth_data()
{
    QTest::addColumn<bool>("stepWhileHeld");
    QTest::newRow("held with a step to undo and one to redo") << false;
    QTest::newRow("a step recorded while held") << true;
}

void TestUndoHistory::heldGreysBoth()
{
    QFETCH(bool, stepWhileHeld);
    auto f = std::make_unique<Fixture>();
    QVERIFY(f->ok);
    f->Bead();
    f->Bead();
    QTest::keyClick(&f->window, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f->abacus.UnitsCount, 1);
    QVERIFY(f->undo->isEnabled());
    QVERIFY(f->redo->isEnabled());

    f->history.Hold(true);
    if (stepWhileHeld) {
        f->Bead();
    }
    const int held = f->abacus.UnitsCount;
    QVERIFY(!f->undo->isEnabled());
    QVERIFY(!f->redo->isEnabled());
    QTest::keyClick(&f->window, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&f->window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f->abacus.UnitsCount, held);
    f->Choose(f->undo);
    f->Choose(f->redo);
    QCOMPARE(f->abacus.UnitsCount, held);

    // Released, the entries are as the steps have them, with their own
    // words alone, and work again.
    f->history.Hold(false);
    QVERIFY(f->undo->isEnabled());
    QCOMPARE(f->redo->isEnabled(), !stepWhileHeld);
    QCOMPARE(f->undo->text(), QStringLiteral("Annulla"));
    QCOMPARE(f->redo->text(), QStringLiteral("Ripeti"));
    f->Choose(f->undo);
    QCOMPARE(f->abacus.UnitsCount, held - 1);
    QTest::keyClick(&f->window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f->abacus.UnitsCount, held);
}

QTEST_MAIN(TestUndoHistory)
#include "tst_undo_history.moc"
