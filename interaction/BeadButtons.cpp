// The bead buttons: "u", "da" and "h" each drop a bead on their rod; a units
// or tens rod that reaches the base is emptied and carries one bead to its
// left, with the carry picture, the carry sound and the release timer. The
// three click handlers differ on purpose (what they test, when they paint,
// what they lock); keep each one's order of steps.
#include "BeadGuards.h"
#include "NumberRules.h"
#include "Unit1.h"
#include "ui_Unit1.h"

namespace {
const QColor Red = TForm1::BeadColour(Rod::Units);
const QColor Blue = TForm1::BeadColour(Rod::Tens);
const QColor Green = TForm1::BeadColour(Rod::Hundreds);
} // namespace

void TForm1::Button1Click()
{
    Abacus.UnitsCount = Succ(Abacus.UnitsCount);
    if (Abacus.UnitsCount >= Abacus.Base) {
        ui->Image4->setVisible(true);
        StartCarryRelease();
        ui->Button1->setEnabled(false);
        ClearRod(Rod::Units);
        PlayCarrySound();
        Abacus.TensCount = Succ(Abacus.TensCount);
        DrawBead(Rod::Tens, Abacus.TensCount, Blue);
    }
    // Also after a carry from the units: a base lowered below the tens count
    // makes the tens carry too, without "da" being pressed.
    if (Abacus.TensCount >= Abacus.Base) {
        ClearRod(Rod::Tens);
        ui->Image5->setVisible(true);
        StartCarryRelease();
        ui->Button1->setEnabled(false);
        PlayCarrySound();
        Abacus.HundredsCount = Succ(Abacus.HundredsCount);
        DrawBead(Rod::Hundreds, Abacus.HundredsCount, Green);
    }
    // After a carry the count is 0: slot 0 lies below the rod and shows nothing.
    DrawBead(Rod::Units, Abacus.UnitsCount, Red);
}

void TForm1::Button2Click()
{
    // Painted before counting, so a bead that reaches the base is painted
    // and wiped within this click.
    DrawBead(Rod::Tens, Succ(Abacus.TensCount), Blue);
    Abacus.TensCount = Succ(Abacus.TensCount);
    if (Abacus.TensCount >= Abacus.Base) {
        ui->Image5->setVisible(true);
        PlayCarrySound();
        StartCarryRelease();
        BlankTensRod();
        Abacus.TensCount = 0;
        Abacus.HundredsCount = Succ(Abacus.HundredsCount);
        DrawBead(Rod::Hundreds, Abacus.HundredsCount, Green);
    }
    if (GuardHolds(Abacus, Rod::Tens)) {
        ui->Button2->setEnabled(false);
        ui->Button3->setEnabled(false);
    }
}

void TForm1::Button3Click()
{
    DrawBead(Rod::Hundreds, Succ(Abacus.HundredsCount), Green);
    Abacus.HundredsCount = Succ(Abacus.HundredsCount);
    // There is nothing left of the hundreds to carry to.
    if (GuardHolds(Abacus, Rod::Hundreds)) {
        ui->Button3->setEnabled(false);
    }
}

void TForm1::Button1MouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton) {
        ClearRod(Rod::Units);
    }
}

void TForm1::Button2MouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton) {
        ClearRod(Rod::Tens);
    }
}

void TForm1::Button3MouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton) {
        ClearRod(Rod::Hundreds);
    }
}

void TForm1::StartCarryRelease()
{
    Timer2.SetInterval(CarryReleaseInterval);
    // A carry must never lose its bead: if no timer is left, the rest of the
    // click still runs and the failure is reported once the click is done.
    try {
        Timer2.SetEnabled(true);
    } catch (const TimerError& e) {
        DeferError(QString::fromUtf8(e.what()));
    }
}

// The sound's answer comes after the click, which has carried its bead
// whatever it says (SoundAnswered).
void TForm1::PlayCarrySound()
{
    if (!deferredError_) {
        soundAskedFirst_ = true;
    }
    suono1.Open(handlers_);
    suono1.Play();
}
