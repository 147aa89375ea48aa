// The rod surfaces: beads are ellipses painted into the units, tens and
// hundreds images; the only way to take beads away is to blank the rod, and
// a rod that shows fewer beads is blanked and painted again. Everything is
// measured in the layout's pixels, whatever the zoom.
#include "Rods.h"
#include "Unit1.h"
#include "ui_Unit1.h"

#include <algorithm>

ImageBox* TForm1::Surface(Rod rod) const
{
    switch (rod) {
    case Rod::Units:
        return ui->Image1;
    case Rod::Tens:
        return ui->Image2;
    case Rod::Hundreds:
        break;
    }
    return ui->Image3;
}

PlaceButton* TForm1::BeadButton(Rod rod) const
{
    switch (rod) {
    case Rod::Units:
        return ui->Button1;
    case Rod::Tens:
        return ui->Button2;
    case Rod::Hundreds:
        break;
    }
    return ui->Button3;
}

QColor TForm1::BeadColour(Rod rod)
{
    const Rgb colour = ::BeadColour(rod);
    return {colour.red, colour.green, colour.blue};
}

void TForm1::DrawBead(Rod rod, std::int32_t slot, const QColor& colour)
{
    ImageBox* surface = Surface(rod);
    surface->CreateSurface();
    surface->SetFillColour(colour);

    // Every rod uses the units rod's width. Computed in 64 bits: a count
    // carried far past the top still names a slot, just one off the surface.
    const qint64 height = surface->LayoutSize().height();
    const qint64 top = height - qint64{BeadHeight} * slot;
    if (top >= height || top + BeadHeight <= 0) {
        return;
    }
    surface->Ellipse(0, int(top), ui->Image1->LayoutSize().width(), int(top) + BeadHeight);
}

void TForm1::ClearRod(Rod rod)
{
    ImageBox* surface = Surface(rod);
    surface->SetFillColour(Qt::white);
    surface->SetOutlineColour(Qt::white);
    surface->FillRect(0, 0, surface->LayoutSize().width(), surface->LayoutSize().height());
    CountOf(Abacus, rod) = 0;
}

void TForm1::BlankTensRod()
{
    ImageBox* surface = ui->Image2;
    surface->SetFillColour(Qt::white);
    surface->SetOutlineColour(Qt::white);
    surface->Rectangle(0, 0, surface->LayoutSize().width(), surface->LayoutSize().height());
}

void TForm1::PaintBeads(Rod rod)
{
    // Slot 16 is the last to reach into the surface; a count carried far
    // past it paints no more than that.
    const std::int32_t shown = std::min<std::int32_t>(
        CountOf(Abacus, rod), Surface(rod)->LayoutSize().height() / BeadHeight + 1);
    for (std::int32_t slot = 1; slot <= shown; ++slot) {
        DrawBead(rod, slot, BeadColour(rod));
    }
}

void TForm1::RedrawRod(Rod rod)
{
    const std::int32_t beads = CountOf(Abacus, rod);
    ClearRod(rod);
    CountOf(Abacus, rod) = beads;
    PaintBeads(rod);
}
