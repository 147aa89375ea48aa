// The rod surfaces: beads in their slots and colours, outlines black until
// the rod's first blanking and white after it, slots off the surface, and
// drawing at the screen's own resolution (this suite also runs at device
// pixel ratio 2).
#include "FormFixture.h"

#include <QSet>

#include <climits>

namespace {

const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);

ImageBox* RodImage(const FormFixture& f, Rod rod)
{
    return f.Image(rod == Rod::Units ? 1 : rod == Rod::Tens ? 2 : 3);
}

bool RowIsWhite(const ImageBox* rod, int y)
{
    for (int x = 0; x < rod->width(); ++x) {
        if (FormFixture::RodPixel(rod, x, y) != White) {
            return false;
        }
    }
    return true;
}

bool AllWhite(const ImageBox* rod)
{
    for (int y = 0; y < rod->height(); ++y) {
        if (!RowIsWhite(rod, y)) {
            return false;
        }
    }
    return true;
}

// The leftmost pixel of a bead's middle row lies on its outline.
QColor OutlineOf(const ImageBox* rod, int slot)
{
    return FormFixture::RodPixel(rod, 0, FormFixture::SlotCentre(slot).y());
}

} // namespace

Q_DECLARE_METATYPE(Rod)

class TestRods : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void beadsFillTheirSlots_data();
    void beadsFillTheirSlots();
    void outlineTurnsWhiteAtFirstBlanking_data();
    void outlineTurnsWhiteAtFirstBlanking();
    void slotsOffTheSurface_data();
    void slotsOffTheSurface();
    void fifteenBeadsLeaveTopTwoRowsWhite();
    void blankingAnUndrawnRodCreatesWhiteSurface();
    void surfaceAtDeviceResolution();
};

void TestRods::beadsFillTheirSlots_data()
{
    QTest::addColumn<Rod>("rod");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("beads");

    QTest::newRow("units, red, 9 beads") << Rod::Units << BeadColours::Units << 9;
    QTest::newRow("tens, blue, 1 bead") << Rod::Tens << BeadColours::Tens << 1;
    QTest::newRow("hundreds, green, 15 beads") << Rod::Hundreds << BeadColours::Hundreds << 15;
}

void TestRods::beadsFillTheirSlots()
{
    QFETCH(Rod, rod);
    QFETCH(QColor, colour);
    QFETCH(int, beads);

    FormFixture f;
    QVERIFY(f.ok);
    ImageBox* image = RodImage(f, rod);
    QVERIFY(!image->HasSurface());
    for (int k = 1; k <= beads; ++k) {
        f.form->DrawBead(rod, k, colour);
    }
    QVERIFY(image->HasSurface());
    for (int k = 1; k <= 15; ++k) {
        const QPoint c = FormFixture::SlotCentre(k);
        QCOMPARE(FormFixture::RodPixel(image, c.x(), c.y()), k <= beads ? colour : White);
    }
    // Nothing is drawn on the other rods.
    for (Rod other : {Rod::Units, Rod::Tens, Rod::Hundreds}) {
        if (other != rod) {
            QVERIFY(!RodImage(f, other)->HasSurface());
        }
    }
    // Drawing does not change the count: that is the handlers' business.
    QCOMPARE(f.form->Abacus.UnitsCount + f.form->Abacus.TensCount + f.form->Abacus.HundredsCount,
             0);
}

void TestRods::outlineTurnsWhiteAtFirstBlanking_data()
{
    QTest::addColumn<bool>("byCarry");
    QTest::newRow("ClearRod") << false;
    QTest::newRow("blanking by a carry from \"da\"") << true;
}

void TestRods::outlineTurnsWhiteAtFirstBlanking()
{
    QFETCH(bool, byCarry);
    FormFixture f;
    QVERIFY(f.ok);
    ImageBox* tens = f.Image(2);
    const QColor blue = BeadColours::Tens;

    f.form->DrawBead(Rod::Tens, 1, blue);
    f.form->DrawBead(Rod::Tens, 2, blue);
    QCOMPARE(OutlineOf(tens, 1), Black);
    f.form->Abacus.TensCount = 2;

    if (byCarry) {
        f.form->BlankTensRod();
        QCOMPARE(f.form->Abacus.TensCount, 2); // the carry empties the count itself
    } else {
        f.form->ClearRod(Rod::Tens);
        QCOMPARE(f.form->Abacus.TensCount, 0);
    }
    QVERIFY(AllWhite(tens));

    f.form->DrawBead(Rod::Tens, 1, blue);
    QCOMPARE(OutlineOf(tens, 1), White);
    QCOMPARE(FormFixture::RodPixel(tens, 32, FormFixture::SlotCentre(1).y()), blue);
    // Only the blanked rod's outline changed.
    f.form->DrawBead(Rod::Units, 1, BeadColours::Units);
    QCOMPARE(OutlineOf(f.Image(1), 1), Black);
}

void TestRods::slotsOffTheSurface_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("topRowsPainted");

    QTest::newRow("slot 0, below the rod") << 0 << false;
    QTest::newRow("slot 16, its bottom tip shows") << 16 << true;
    QTest::newRow("slot 17, wholly above") << 17 << false;
    QTest::newRow("slot far above") << INT_MAX << false;
    QTest::newRow("slot far below") << -1000000 << false;
}

void TestRods::slotsOffTheSurface()
{
    QFETCH(int, slot);
    QFETCH(bool, topRowsPainted);

    FormFixture f;
    QVERIFY(f.ok);
    ImageBox* units = f.Image(1);
    f.form->DrawBead(Rod::Units, slot, BeadColours::Units);
    // The first drawing operation creates the surface, whatever it paints.
    QVERIFY(units->HasSurface());
    if (topRowsPainted) {
        // Slot 16 spans y = -31 to 2: its outline crosses the top two rows.
        QCOMPARE(FormFixture::RodPixel(units, 32, 1), Black);
        for (int y = 2; y < units->height(); ++y) {
            QVERIFY2(RowIsWhite(units, y), qPrintable(QString("row %1").arg(y)));
        }
    } else {
        QVERIFY(AllWhite(units));
    }
}

void TestRods::fifteenBeadsLeaveTopTwoRowsWhite()
{
    FormFixture f;
    QVERIFY(f.ok);
    ImageBox* hundreds = f.Image(3);
    for (int k = 1; k <= 15; ++k) {
        f.form->DrawBead(Rod::Hundreds, k, BeadColours::Hundreds);
    }
    QVERIFY(RowIsWhite(hundreds, 0));
    QVERIFY(RowIsWhite(hundreds, 1));
    QVERIFY(!RowIsWhite(hundreds, 2));
    QVERIFY(!RowIsWhite(hundreds, 496));
}

void TestRods::blankingAnUndrawnRodCreatesWhiteSurface()
{
    FormFixture f;
    QVERIFY(f.ok);
    ImageBox* hundreds = f.Image(3);
    f.form->Abacus.HundredsCount = 4;
    f.form->ClearRod(Rod::Hundreds);
    QVERIFY(hundreds->HasSurface());
    QCOMPARE(hundreds->Surface().deviceIndependentSize().toSize(), QSize(65, 497));
    QVERIFY(AllWhite(hundreds));
    QCOMPARE(f.form->Abacus.HundredsCount, 0);
}

void TestRods::surfaceAtDeviceResolution()
{
    FormFixture f;
    QVERIFY(f.ok);
    ImageBox* units = f.Image(1);
    const qreal ratio = units->devicePixelRatioF();
    qInfo() << "device pixel ratio" << ratio;
    f.form->DrawBead(Rod::Units, 1, BeadColours::Units);
    const QImage& s = units->Surface();
    QCOMPARE(s.size(), QSize(qRound(65 * ratio), qRound(497 * ratio)));

    // Sharp: only the three colours of a bead, no blended edge pixels; and
    // the outline is one logical pixel thick at any ratio.
    QSet<QRgb> colours;
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            colours.insert(s.pixel(x, y) & 0xffffff);
        }
    }
    QCOMPARE(colours, (QSet<QRgb>{0xffffff, 0x000000, BeadColours::Units.rgb() & 0xffffff}));
    const int row = qRound(FormFixture::SlotCentre(1).y() * ratio);
    int outline = 0;
    while (outline < s.width() && (s.pixel(outline, row) & 0xffffff) == 0) {
        ++outline;
    }
    QCOMPARE(outline, qRound(ratio));
}

QTEST_MAIN(TestRods)
#include "tst_rods.moc"
