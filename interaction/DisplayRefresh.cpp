// The display refresh: five times a second the number and value labels (and
// the rods' descriptions for assistive technology) are rewritten from the
// abacus state, and a full abacus greys the bead buttons. Nothing else
// writes those labels; the tick never enables a button.
#include "NumberRules.h"
#include "Unit1.h"
#include "ui_Unit1.h"

namespace {

// How a rod's beads are told to assistive technology.
QString BeadsHeld(std::int32_t count)
{
    if (count == 0) {
        return QStringLiteral("Nessuna pallina");
    }
    if (count == 1) {
        return QStringLiteral("1 pallina");
    }
    return QStringLiteral("%1 palline").arg(count);
}

void Describe(QWidget* rod, std::int32_t count)
{
    const QString text = BeadsHeld(count);
    if (rod->accessibleDescription() != text) {
        rod->setAccessibleDescription(text);
    }
}

} // namespace

void TForm1::Timer1Timer()
{
    if (IsFull(Abacus)) {
        ui->Button1->setEnabled(false);
        ui->Button2->setEnabled(false);
        ui->Button3->setEnabled(false);
    }
    ui->tri->SetCaption(QString::fromStdString(NumberInBase(Abacus)));
    ui->Label4->SetCaption(QString::number(DecimalValue(Abacus)));
    Describe(ui->Image1, Abacus.UnitsCount);
    Describe(ui->Image2, Abacus.TensCount);
    Describe(ui->Image3, Abacus.HundredsCount);
}
