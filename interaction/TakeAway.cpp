// Taking a bead back. A left press on a rod (or on a carry picture lying
// over it), or Down on its bead button, takes the rod's top bead away; an
// empty rod borrows from the nearest rod to its left that holds a bead,
// shown and heard as a carry is, with the carry picture over the rod that
// gave it. The rods are blanked and painted again with the beads they keep.
// With nothing to the left to borrow from nothing happens, quietly.
#include "BeadGuards.h"
#include "Borrowing.h"
#include "Rods.h"
#include "Unit1.h"
#include "ui_Unit1.h"

void TForm1::ConnectTakeAway()
{
    const std::pair<QAction*, PlaceButton*> actions[] = {
        {&Action1, ui->Button1}, {&Action2, ui->Button2}, {&Action3, ui->Button3}};
    const QString texts[] = {QString::fromUtf8("Togli una pallina dalle unità"),
                             QStringLiteral("Togli una pallina dalle decine"),
                             QStringLiteral("Togli una pallina dalle centinaia")};
    for (int n = 0; n < 3; ++n) {
        auto [action, button] = actions[n];
        action->setObjectName(QStringLiteral("Action%1").arg(n + 1));
        action->setText(texts[n]);
        action->setShortcut(QKeySequence(Qt::Key_Down));
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setAutoRepeat(false);
        button->addAction(action);
    }
    connect(&Action1, &QAction::triggered, this,
            [this] { Dispatch([this] { Change([this] { Action1Execute(); }); }); });
    connect(&Action2, &QAction::triggered, this,
            [this] { Dispatch([this] { Change([this] { Action2Execute(); }); }); });
    connect(&Action3, &QAction::triggered, this,
            [this] { Dispatch([this] { Change([this] { Action3Execute(); }); }); });

    // A press on a carry picture is a press on the rod it lies over. A tap
    // and a pen's tip come as Qt's left press made of them.
    const std::pair<ImageBox*, QAction*> surfaces[] = {
        {ui->Image1, &Action1}, {ui->Image2, &Action2}, {ui->Image3, &Action3},
        {ui->Image4, &Action1}, {ui->Image5, &Action2}, {ui->Image6, &Action3}};
    for (auto [image, action] : surfaces) {
        connect(image, &ImageBox::mouseDown, this,
                [this, action](Qt::MouseButton b) { ImageMouseDown(b, *action); });
    }
}

void TForm1::ImageMouseDown(Qt::MouseButton button, QAction& action)
{
    if (button == Qt::LeftButton) {
        action.trigger();
    }
}

void TForm1::Action1Execute()
{
    TakeAway(Rod::Units);
}

void TForm1::Action2Execute()
{
    TakeAway(Rod::Tens);
}

void TForm1::Action3Execute()
{
    TakeAway(Rod::Hundreds);
}

void TForm1::TakeAway(Rod rod)
{
    const std::optional<Rod> giver = TakeBead(Abacus, rod);
    if (!giver) {
        return;
    }
    if (*giver != rod) {
        // Only the tens and the hundreds ever give.
        (*giver == Rod::Tens ? ui->Image5 : ui->Image6)->setVisible(true);
        StartCarryRelease();
    }
    // Every rod from the clicked one to the giver has a new count.
    for (Rod changed : RodsFrom(rod, *giver)) {
        RedrawRod(changed);
    }
    if (*giver != rod) {
        PlayCarrySound();
    }
    // There is room again: a bead button comes back once its own guard no
    // longer holds ("u" after a carry's lock-out, which its release ends).
    for (Rod button : RodsInOrder) {
        if (!GuardHolds(Abacus, button) && !(button == Rod::Units && Timer2.IsRunning())) {
            BeadButton(button)->setEnabled(true);
        }
    }
}
