// The display refresh: five times a second the number and value labels are
// rewritten from the abacus state, and a full abacus greys the bead
// buttons. Nothing else writes those labels; the tick never enables a button.
#include "NumberRules.h"
#include "Unit1.h"

void TForm1::Timer1Timer()
{
    if (IsFull(Abacus)) {
        ui.Button1->setEnabled(false);
        ui.Button2->setEnabled(false);
        ui.Button3->setEnabled(false);
    }
    ui.tri->SetCaption(QString::fromStdString(NumberInBase(Abacus)));
    ui.Label4->SetCaption(QString::number(DecimalValue(Abacus)));
}
