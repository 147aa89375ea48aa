// The display refresh: five times a second the number and value labels (and
// the rods' descriptions for assistive technology) are rewritten from the
// abacus state, and a full abacus greys the bead buttons. Nothing else
// writes those labels; the tick never enables a button. A screen reader is
// told the number each time it reads differently.
#include "Announcer.h"
#include "BeadGuards.h"
#include "NumberRules.h"
#include "Rods.h"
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
    // The guard of "u" is judged here, and greys all three.
    if (GuardHolds(Abacus, Rod::Units)) {
        for (const Rod rod : RodsInOrder) {
            BeadButton(rod)->setEnabled(false);
        }
    }
    // The labels, the rods' descriptions and what was last said all follow
    // from the state alone: a tick that finds it unchanged touches none.
    if (refreshedState_ == Abacus) {
        return;
    }
    refreshedState_ = Abacus;
    const QString number = QString::fromStdString(NumberInBase(Abacus));
    const QString value = QString::number(DecimalValue(Abacus));
    // An exercise may ask for the number: the labels and the screen reader
    // keep it to themselves, the rods still tell their beads.
    const QString hidden = QStringLiteral("?");
    ui->tri->SetCaption(numbersHidden_ ? hidden : number);
    ui->Label4->SetCaption(numbersHidden_ ? hidden : value);
    Describe(ui->Image1, Abacus.UnitsCount);
    Describe(ui->Image2, Abacus.TensCount);
    Describe(ui->Image3, Abacus.HundredsCount);
    if (numbersHidden_) {
        return;
    }

    // Said once per change, from the number's own label, with the focus
    // left where it is. Nothing is said at the first refresh, which only
    // shows what start-up set; a new base is said, since the same digits
    // then stand for another value.
    const QString spoken = QStringLiteral("Numero %1 in base %2, valore %3")
                               .arg(number, QString::number(Abacus.Base), value);
    if (!spokenNumber_.isEmpty() && spoken != spokenNumber_) {
        Announcer::Announce(ui->tri, spoken);
    }
    spokenNumber_ = spoken;
}
