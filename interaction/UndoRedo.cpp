// Undo and redo. Before each change of the abacus (a bead, a carry with the
// click that made it, a bead taken away or borrowed, an emptied rod, RESET,
// a new base) what the window shows is kept; Ctrl+Z puts the last one back
// and keeps what it replaced for Ctrl+Shift+Z and Ctrl+Y. The rods are kept
// as what they were painted with, not as pixels, and painted again. An undo
// while a carry shows ends it as its release would. The number labels
// follow at the next refresh, as after any change.
#include "Rods.h"
#include "Unit1.h"
#include "WindowView.h"
#include "ui_Unit1.h"

void TForm1::ConnectUndo()
{
    Action4.setObjectName(QStringLiteral("Action4"));
    Action4.setText(QStringLiteral("Annulla"));
    Action4.setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    Action5.setObjectName(QStringLiteral("Action5"));
    Action5.setText(QStringLiteral("Ripeti"));
    Action5.setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* action : {&Action4, &Action5}) {
        // From wherever the focus is, also from none after a carry; held
        // down it goes one step, as every key here does.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setAutoRepeat(false);
        addAction(action);
    }
    connect(&Action4, &QAction::triggered, this,
            [this] { Dispatch([this] { Action4Execute(); }); });
    connect(&Action5, &QAction::triggered, this,
            [this] { Dispatch([this] { Action5Execute(); }); });
    EnableUndo();
}

TForm1::Look TForm1::Looks() const
{
    Look look;
    look.abacus = Abacus;
    for (Rod rod : RodsInOrder) {
        const ImageBox* surface = Surface(rod);
        look.rods[int(rod)] = {surface->HasSurface(), surface->FillColour(),
                               surface->OutlineColour()};
    }
    const PlaceButton* buttons[] = {ui->Button1, ui->Button2, ui->Button3};
    for (int n = 0; n < 3; ++n) {
        look.enabled[n] = buttons[n]->isEnabled();
        look.captions[n] = buttons[n]->text();
        look.names[n] = buttons[n]->accessibleName();
    }
    // "u" locked out by a carry is back once the carry ends, as an undo
    // ends it.
    look.enabled[0] = look.enabled[0] || Timer2.IsRunning();
    look.base = ui->Label2->text();
    look.baseCaption = ui->Label3->text();
    const QWidget* marks[] = {ui->Image4, ui->Image5, ui->Image6, ui->Shape1};
    for (int n = 0; n < 4; ++n) {
        look.markTops[n] = view_->LayoutGeometry(marks[n]).y();
    }
    return look;
}

void TForm1::EndCarry()
{
    if (Timer2.IsRunning() || ui->Image4->isVisible() || ui->Image5->isVisible() ||
        ui->Image6->isVisible()) {
        Timer2Timer();
    }
}

void TForm1::Show(const Look& look)
{
    Abacus = look.abacus;
    for (Rod rod : RodsInOrder) {
        const RodLook& drawn = look.rods[int(rod)];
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
    PlaceButton* buttons[] = {ui->Button1, ui->Button2, ui->Button3};
    for (int n = 0; n < 3; ++n) {
        buttons[n]->setText(look.captions[n]);
        buttons[n]->setAccessibleName(look.names[n]);
        buttons[n]->setEnabled(look.enabled[n]);
    }
    ui->Label2->SetCaption(look.base);
    ui->Label3->SetCaption(look.baseCaption);
    QWidget* marks[] = {ui->Image4, ui->Image5, ui->Image6, ui->Shape1};
    for (int n = 0; n < 4; ++n) {
        view_->MoveBy(marks[n], look.markTops[n] - view_->LayoutGeometry(marks[n]).y());
    }
}

void TForm1::Record(Look before)
{
    if (before.abacus == Abacus) {
        return;
    }
    undoSteps_.push_back(std::move(before));
    if (undoSteps_.size() > UndoLimit) {
        undoSteps_.pop_front();
    }
    redoSteps_.clear();
    EnableUndo();
}

void TForm1::Action4Execute()
{
    StepBetween(undoSteps_, redoSteps_);
}

void TForm1::Action5Execute()
{
    StepBetween(redoSteps_, undoSteps_);
}

// An undo takes its step from the undo steps and keeps what it replaces for
// a redo, and a redo the other way round; a running carry is ended first.
void TForm1::StepBetween(std::deque<Look>& from, std::deque<Look>& to)
{
    if (from.empty()) {
        return;
    }
    const Look step = std::move(from.back());
    from.pop_back();
    EndCarry();
    to.push_back(Looks());
    Show(step);
    EnableUndo();
}

void TForm1::EnableUndo()
{
    Action4.setEnabled(!undoSteps_.empty());
    Action5.setEnabled(!redoSteps_.empty());
}
