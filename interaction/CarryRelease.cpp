// Carry release and reset. Half a second after the first carry (or borrow)
// of a burst the carry pictures go and "u" comes back with the focus; RESET empties
// the rods and gives all three bead buttons back, leaving the base alone.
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
    ui->Button1->setEnabled(true);
    ui->Button2->setEnabled(true);
    ui->Button3->setEnabled(true);
    ClearRod(Rod::Units);
    ClearRod(Rod::Tens);
    ClearRod(Rod::Hundreds);
    ui->Label3->SetCaption(BaseCaption());
}
