// Carry release and reset. Half a second after the first carry (or borrow)
// of a burst the carry pictures go and "u" comes back with the focus; RESET empties
// the rods and gives all three bead buttons back, leaving the base alone.
#include "BeadGuards.h"
#include "Rods.h"
#include "Unit1.h"
#include "ui_Unit1.h"

void TForm1::Timer2Timer()
{
    ui->Image4->setVisible(false);
    ui->Image5->setVisible(false);
    // Shown only by a borrow from the hundreds.
    ui->Image6->setVisible(false);
    ui->Button1->setEnabled(true);
    ui->Button1->setFocus(Qt::OtherFocusReason);
    Timer2.SetEnabled(false);
}

void TForm1::Button4Click()
{
    // The emptied abacus holds no guard: every bead button comes back, "u"
    // even while a carry's lock-out runs (its release still follows).
    const AbacusState emptied{0, 0, 0, Abacus.Base};
    for (Rod button : RodsInOrder) {
        if (!GuardHolds(emptied, button)) {
            BeadButton(button)->setEnabled(true);
        }
    }
    for (Rod rod : RodsInOrder) {
        ClearRod(rod);
    }
    ui->Label3->SetCaption(BaseCaption());
}
