// Undo and redo. Every change of the abacus (a bead, a carry with the
// click that made it, a bead taken away or borrowed, an emptied rod, RESET,
// a new base) is a step of the undo history (UndoHistory); Ctrl+Z shows the
// window as it was before the last one, Ctrl+Shift+Z and Ctrl+Y as it was
// before that undo. A step keeps the abacus, the rods as what they were
// painted with (not as pixels: they are painted again) and the enabled
// bead buttons; the rest follows from the base. An undo while a carry
// shows ends it as its release would. The number labels follow at the next
// refresh, as after any change.
#include "Rods.h"
#include "Unit1.h"
#include "ui_Unit1.h"

#include <QKeySequence>

namespace {

// The keys this program has always given a command, the first of them the
// one its menu entry shows, with the desktop's own keys for it (Qt's
// standard key) among them, each once.
QList<QKeySequence> Keys(const QKeySequence& shown, QKeySequence::StandardKey standard,
                         const QList<QKeySequence>& more = {})
{
    QList<QKeySequence> keys = {shown};
    for (const QKeySequence& key : QKeySequence::keyBindings(standard) + more) {
        if (!keys.contains(key)) {
            keys << key;
        }
    }
    return keys;
}

} // namespace

void TForm1::ConnectUndo()
{
    Action4 = history_.CreateUndoAction(this, QStringLiteral("Annulla"));
    Action4->setObjectName(QStringLiteral("Action4"));
    Action4->setShortcuts(Keys(QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence::Undo));
    Action5 = history_.CreateRedoAction(this, QStringLiteral("Ripeti"));
    Action5->setObjectName(QStringLiteral("Action5"));
    Action5->setShortcuts(Keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence::Redo,
                               {QKeySequence(Qt::CTRL | Qt::Key_Y)}));
    for (QAction* action : {Action4, Action5}) {
        // From wherever the focus is, also from none after a carry; held
        // down it goes one step, as every key here does.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setAutoRepeat(false);
        addAction(action);
    }
}

UndoHistory::Look TForm1::Looks() const
{
    UndoHistory::Look look;
    look.abacus = Abacus;
    for (Rod rod : RodsInOrder) {
        const ImageBox* surface = Surface(rod);
        look.rods[int(rod)] = {surface->HasSurface(), surface->FillColour(),
                               surface->OutlineColour()};
        look.enabled[int(rod)] = BeadButton(rod)->isEnabled();
    }
    // "u" locked out by a carry is back once the carry ends, as an undo
    // ends it.
    look.enabled[int(Rod::Units)] = look.enabled[int(Rod::Units)] || Timer2.IsRunning();
    return look;
}

// An undo or a redo: a running carry is ended first, and what is then shown
// is kept for going back the other way.
UndoHistory::Look TForm1::ShowInstead(const UndoHistory::Look& step)
{
    UndoHistory::Look replaced;
    Dispatch([&] {
        EndCarry();
        replaced = Looks();
        Show(step);
    });
    return replaced;
}

void TForm1::EndCarry()
{
    if (Timer2.IsRunning() || ui->Image4->isVisible() || ui->Image5->isVisible() ||
        ui->Image6->isVisible()) {
        Timer2Timer();
    }
}

void TForm1::Show(const UndoHistory::Look& look)
{
    Abacus = look.abacus;
    for (Rod rod : RodsInOrder) {
        const UndoHistory::RodSurface& drawn = look.rods[int(rod)];
        ImageBox* surface = Surface(rod);
        if (!drawn.drawn) {
            surface->DropSurface();
            continue;
        }
        // Blanked, then the beads in the outline they were painted with.
        surface->SetFillColour(Qt::white);
        surface->FillRect(0, 0, surface->LayoutSize().width(), surface->LayoutSize().height());
        surface->SetOutlineColour(drawn.outline);
        PaintBeads(rod);
        surface->SetFillColour(drawn.fill);
    }
    for (Rod rod : RodsInOrder) {
        BeadButton(rod)->setEnabled(look.enabled[int(rod)]);
    }
    ShowBase();
}
