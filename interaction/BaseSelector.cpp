// The base selector: the arrows light up once the pointer crosses the
// panel's bare margin and go dark once it crosses the window's bare
// background; a press on a lit arrow moves the base one step, the level bar
// and the carry pictures with it. Place names show only in base 10. What
// the base decides on screen is set from the base alone (ShowBase), which
// an undo shows too.
#include "Unit1.h"
#include "WindowView.h"
#include "ui_Unit1.h"

#include <stdexcept>
#include <utility>

namespace {

// The base as the panel shows it; the arrows read it back from there.
std::int32_t CaptionValue(const QString& caption)
{
    bool ok = false;
    const int value = caption.toInt(&ok);
    if (!ok) {
        throw std::invalid_argument(
            QStringLiteral("'%1' is not a valid integer value").arg(caption).toStdString());
    }
    return value;
}

// The tops of the carry pictures and the level bar in base 10, where the
// layout has them.
constexpr int CarryPictureTop = 200;
constexpr int LevelBarTop = 176;

} // namespace

void TForm1::Panel1MouseMove()
{
    ui->Image8->setVisible(true);
    ui->Image10->setVisible(true);
}

void TForm1::FormMouseMove()
{
    ui->Image8->setVisible(false);
    ui->Image10->setVisible(false);
}

void TForm1::Image8MouseDown(Qt::MouseButton)
{
    Abacus.Base = CaptionValue(ui->Label2->text());
    if (Abacus.Base < MaxBase) {
        Abacus.Base = Abacus.Base + 1;
    }
    ShowBase();
}

void TForm1::Image10MouseDown(Qt::MouseButton)
{
    Abacus.Base = CaptionValue(ui->Label2->text());
    if (Abacus.Base > MinBase) {
        Abacus.Base = Abacus.Base - 1;
    }
    ShowBase();
}

void TForm1::ShowBase()
{
    // The level bar and the carry pictures stand BaseStepShift higher for
    // each base above 10, in the layout's pixels whatever the zoom.
    const int shift = BaseStepShift * (10 - Abacus.Base);
    const std::pair<QWidget*, int> marks[] = {{ui->Image4, CarryPictureTop + shift},
                                              {ui->Image5, CarryPictureTop + shift},
                                              {ui->Image6, CarryPictureTop + shift},
                                              {ui->Shape1, LevelBarTop + shift}};
    for (auto [mark, top] : marks) {
        view_->MoveBy(mark, top - view_->LayoutGeometry(mark).y());
    }
    ui->Label2->SetCaption(QString::number(Abacus.Base));
    ui->Label3->SetCaption(BaseCaption());
    ShowPlaceNames();
}

void TForm1::ShowPlaceNames()
{
    const bool named = Abacus.Base == 10;
    ui->Button1->setText(named ? QStringLiteral("u") : QString());
    ui->Button2->setText(named ? QStringLiteral("da") : QString());
    ui->Button3->setText(named ? QStringLiteral("h") : QString());
    // A screen reader says what is shown; a button showing nothing still
    // has to say which rod it serves.
    ui->Button1->setAccessibleName(named ? QString() : QString::fromUtf8("unità"));
    ui->Button2->setAccessibleName(named ? QString() : QStringLiteral("decine"));
    ui->Button3->setAccessibleName(named ? QString() : QStringLiteral("centinaia"));
}
