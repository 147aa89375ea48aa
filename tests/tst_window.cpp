// The built window on the offscreen platform: what it shows before and
// after the first refresh, the refresh's full test, the labels that size
// themselves to their text, the pictures, the keyboard, the timers.
#include "FormFixture.h"
#include "FormTimer.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QSignalSpy>
#include <QToolTip>

// Checks the form and its timer from outside, each test building its own form, timer or image, so
// no state passes from one test to the next. Most form tests write the public Abacus counts or
// send a key, then poll with QTRY until the periodic refresh has brought the labels up to date.
// Whatever is compared right after such a wait, without one of its own, must have changed no later
// than the text waited for. Slots ending in _data supply the rows for the slot of the same name.
class TestWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithStoredCaptionsThenRefreshes();
    void hiddenAtStart();
    void fullStateGreysButtons_data();
    void fullStateGreysButtons();
    void refreshNeverEnables();
    void sizedLabelsKeepTheirEdges_data();
    void sizedLabelsKeepTheirEdges();
    void fonts_data();
    void fonts();
    void labelsPaintTheirBoxWhite();
    void picturesMeetThePanelInPureWhite_data();
    void picturesMeetThePanelInPureWhite();
    void tabOrder();
    void spaceAndEnterClick_data();
    void spaceAndEnterClick();
    void disablingFocusedButtonLeavesFocusWithWindow();
    void timerIgnoresEqualValues();
    void timerRestartsOnRealChange();
    void panelTooltip();
};

void TestWindow::startsWithStoredCaptionsThenRefreshes()
{
    TForm1 form;
    // Before the event loop has run, the refresh has not ticked.
    auto* tri = form.findChild<TextLabel*>(QStringLiteral("tri"));
    auto* value = form.findChild<TextLabel*>(QStringLiteral("Label4"));
    // The stored "2" is no text the refresh gives for an empty abacus, so the later "000" proves
    // that a refresh ran.
    QCOMPARE(tri->text(), QStringLiteral("2"));
    QCOMPARE(value->text(), QString());
    QCOMPARE(form.findChild<TextLabel*>(QStringLiteral("Label3"))->text(),
             QStringLiteral("Numero in base 10"));
    QCOMPARE(form.findChild<TextLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("10"));
    QCOMPARE(form.findChild<TextLabel*>(QStringLiteral("Label5"))->text(),
             QStringLiteral("Valore in decimale"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Velbo"));
    const QStringList captions = {"u", "da", "h", "RESET"};
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button%1").arg(n))->text(),
                 captions[n - 1]);
    }

    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(tri->text(), QStringLiteral("000"), 1000);
    // Compared without a wait of its own: the value must be filled in no later than the digits. It
    // goes from empty to "0".
    QCOMPARE(value->text(), QStringLiteral("0"));
}

void TestWindow::hiddenAtStart()
{
    FormFixture f;
    // QVERIFY leaves the slot when it fails, so nothing below uses a form the fixture could not
    // set up.
    QVERIFY(f.ok);
    // isVisible() is true only when the parents are shown too, so the checks for visible pictures
    // below need a form already on screen.
    for (int n : {4, 5, 6, 8, 10}) {
        QVERIFY2(!f.Image(n)->isVisible(), qPrintable(QString("Image%1").arg(n)));
    }
    for (int n : {1, 2, 3, 7, 9}) {
        QVERIFY2(f.Image(n)->isVisible(), qPrintable(QString("Image%1").arg(n)));
    }
    // Visible and having a surface are separate things: the first picture is shown, yet has no
    // surface at this point.
    QVERIFY(!f.Image(1)->HasSurface());
    QVERIFY(f.Control("Shape1")->isVisible());
    QVERIFY(f.Control("Panel1")->isVisible());
}

// In each row all three rods hold base - 1 beads, the most a digit can be. The value is each *
// (base * base + base + 1): 9 * 111 = 999, 1 * 7 = 7 and 15 * 273 = 4095.
void TestWindow::fullStateGreysButtons_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("each");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");

    QTest::newRow("base 10 at 999") << 10 << 9 << "999"
                                    << "999";
    QTest::newRow("base 2 at 111") << 2 << 1 << "111"
                                   << "7";
    QTest::newRow("base 16 at FFF") << 16 << 15 << "FFF"
                                    << "4095";
}

void TestWindow::fullStateGreysButtons()
{
    QFETCH(int, base);
    QFETCH(int, each);
    QFETCH(QString, text);

    FormFixture f;
    QVERIFY(f.ok);
    QTRY_COMPARE_WITH_TIMEOUT(f.Label("tri")->text(), QStringLiteral("000"), 1000);
    // The counts are set directly, with no click, so only the refresh can notice that the rods are
    // full. The wait for "000" above makes sure that the first refresh is already past.
    f.form->Abacus = AbacusState{each, each, each, base};
    // One refresh interval, with room for a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(f.Label("tri")->text(), text, 1000);
    // QTEST compares with the current row's "value" column by itself, which is why that column is
    // not fetched above.
    QTEST(f.Label("Label4")->text(), "value");
    for (int n = 1; n <= 3; ++n) {
        QVERIFY2(!f.Button(n)->isEnabled(), qPrintable(QString("Button%1").arg(n)));
    }
    // RESET must stay usable, being the button left when all three bead buttons are grey.
    QVERIFY(f.Button(4)->isEnabled());
}

void TestWindow::refreshNeverEnables()
{
    FormFixture f;
    QVERIFY(f.ok);
    // Greyed by hand while its rod is empty, so the button is off in a state that gives the
    // refresh no cause to grey it.
    f.Button(2)->setEnabled(false);
    f.form->Abacus.UnitsCount = 3;
    QTRY_COMPARE_WITH_TIMEOUT(f.Label("tri")->text(), QStringLiteral("003"), 1000);
    // The text "003" shows that one refresh has run since the button was greyed; two more
    // intervals give later ones the chance to enable it wrongly.
    QTest::qWait(2 * TForm1::RefreshInterval);
    QVERIFY(!f.Button(2)->isEnabled());
    QVERIFY(f.Button(1)->isEnabled());
}

// The values work out as 7, 123, 15 * 256 + 15 * 16 + 15 = 4095 and 13 * 256 + 14 * 16 + 11 =
// 3563. The last row shows as DEB, letters in place of digits, to vary the text's width.
void TestWindow::sizedLabelsKeepTheirEdges_data()
{
    QTest::addColumn<int>("hundreds");
    QTest::addColumn<int>("tens");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("base");

    QTest::newRow("one digit") << 0 << 0 << 7 << 10;
    QTest::newRow("three digits") << 1 << 2 << 3 << 10;
    QTest::newRow("four digits") << 15 << 15 << 15 << 16;
    QTest::newRow("wide digits") << 13 << 14 << 11 << 16;
}

void TestWindow::sizedLabelsKeepTheirEdges()
{
    QFETCH(int, hundreds);
    QFETCH(int, tens);
    QFETCH(int, units);
    QFETCH(int, base);

    FormFixture f;
    QVERIFY(f.ok);
    TextLabel* tri = f.Label("tri");
    TextLabel* value = f.Label("Label4");
    // The state takes units first, the reverse of the order of the data columns.
    f.form->Abacus = AbacusState{units, tens, hundreds, base};
    const QString expected = QString::number(units + base * tens + base * base * hundreds);
    QTRY_COMPARE_WITH_TIMEOUT(value->text(), expected, 1000);

    // QRect::right() is x + width - 1, so one is added to get the edge just past the label. That
    // edge is fixed for both number labels: longer text must move their left side, not their
    // right.
    QCOMPARE(tri->geometry().right() + 1, 626);
    QCOMPARE(value->geometry().right() + 1, 617);
    // Sized to the text: wide enough to show all of it, and no wider.
    QCOMPARE(tri->width(), tri->fontMetrics().horizontalAdvance(tri->text()));
    QCOMPARE(value->width(), value->fontMetrics().horizontalAdvance(value->text()));
    // An empty label would pass the width comparison above with 0 equal to 0.
    QVERIFY(value->width() > 0);

    TextLabel* base3 = f.Label("Label3");
    // This caption is held at its left edge instead, so its text grows to the right.
    QCOMPARE(base3->x(), 656);
    QCOMPARE(base3->width(), base3->fontMetrics().horizontalAdvance(base3->text()));
}

void TestWindow::fonts_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");

    QTest::newRow("number") << "tri"
                            << "DejaVu Serif" << 43;
    QTest::newRow("value") << "Label4"
                           << "DejaVu Serif" << 43;
    QTest::newRow("base") << "Label2"
                          << "DejaVu Sans" << 32;
    QTest::newRow("u") << "Button1"
                       << "DejaVu Sans" << 32;
    QTest::newRow("h") << "Button3"
                       << "DejaVu Sans" << 32;
    QTest::newRow("RESET, window default") << "Button4"
                                           << "DejaVu Sans" << 11;
    QTest::newRow("base caption, window default") << "Label3"
                                                  << "DejaVu Sans" << 11;
}

void TestWindow::fonts()
{
    QFETCH(QString, control);
    FormFixture f;
    QVERIFY(f.ok);
    // QFontInfo tells which font was really matched, not the one asked for, so a missing family
    // that fell back to another fails here.
    const QFontInfo info(f.Control(control.toLatin1().constData())->font());
    QTEST(info.family(), "family");
    QTEST(info.pixelSize(), "pixels");
}

void TestWindow::labelsPaintTheirBoxWhite()
{
    FormFixture f;
    QVERIFY(f.ok);
    // A label over a rod full of beads hides that strip of the rod.
    f.form->Abacus = AbacusState{15, 15, 15, 16};
    // The beads are drawn one by one, in slots 1 to 15, so the test does not count on the refresh
    // to paint them from the counts.
    for (int k = 1; k <= 15; ++k) {
        f.form->DrawBead(Rod::Units, k, BeadColours::Units);
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.Label("Label4")->text(), QStringLiteral("4095"), 1000);
    TextLabel* value = f.Label("Label4");
    QVERIFY(value->x() < 545); // reaches into the units rod
    // Grabbing the parent renders its children over one another as on screen, so the picture shows
    // which of label and rod wins where they overlap.
    const QImage shot = f.Control("FormContent")->grab().toImage();
    // Inside the value's box, left of its first glyph but over the rod.
    const QPoint overRod(value->x() + 1, value->y() + 1);
    QCOMPARE(shot.pixelColor(overRod), QColor(Qt::white));
    // The counter-check: 20 pixels above the label the rod does show bead colour, so the white
    // found in the box is the label's and not that of an empty rod.
    QCOMPARE(shot.pixelColor(500, value->y() - 20), BeadColours::Units);
}

void TestWindow::picturesMeetThePanelInPureWhite_data()
{
    QTest::addColumn<QString>("picture");

    for (const char* name : {"carry.jpg", "arrow_up.jpg", "arrow_up_lit.jpg", "arrow_down.jpg",
                             "arrow_down_lit.jpg"}) {
        QTest::newRow(name) << QStringLiteral(":/assets/") + QLatin1String(name);
    }
}

// The pictures sit on the white window. Decoded as the window decodes them,
// every pixel of their outermost 8x8 blocks is exactly white, so no seam or
// tint shows where a picture meets the window; colour stored at half
// resolution would bleed a drawing's tint out to these pixels.
void TestWindow::picturesMeetThePanelInPureWhite()
{
    QFETCH(QString, picture);
    const QImage image(picture);
    // A picture that failed to load has no pixels, so the loops would find nothing tinted and the
    // test would pass.
    QVERIFY2(!image.isNull(), qPrintable(picture));
    // The start of the last 8-pixel block, which may be a partial one: a width of 64 gives 63 / 8
    // * 8 = 56, a width of 65 gives 64.
    const int right = (image.width() - 1) / 8 * 8;
    const int bottom = (image.height() - 1) / 8 * 8;
    int tinted = 0;
    QString first;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool border = x < 8 || y < 8 || x >= right || y >= bottom;
            if (border && image.pixelColor(x, y) != QColor(Qt::white)) {
                // Counts every tinted pixel but describes only the first, to keep the failure
                // message short.
                if (tinted++ == 0) {
                    first = QStringLiteral("(%1, %2) is %3")
                                .arg(x)
                                .arg(y)
                                .arg(image.pixelColor(x, y).name());
                }
            }
        }
    }
    QVERIFY2(tinted == 0,
             qPrintable(QStringLiteral("%1 edge pixels not white; %2").arg(tinted).arg(first)));
}

void TestWindow::tabOrder()
{
    FormFixture f;
    QVERIFY(f.ok);
    QCOMPARE(QApplication::focusWidget(), f.Button(1));
    // Focus starts on button 1, so the last step checks that Tab wraps round from RESET. Each key
    // goes to whichever widget the one before it left focused.
    for (int n : {2, 3, 4, 1}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.Button(n));
    }
}

void TestWindow::spaceAndEnterClick_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("keypad enter") << int(Qt::Key_Enter);
}

void TestWindow::spaceAndEnterClick()
{
    QFETCH(int, key);
    FormFixture f;
    QVERIFY(f.ok);
    QSignalSpy clicks(f.Button(1), &QPushButton::clicked);
    QTest::keyClick(f.Button(1), Qt::Key(key));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(f.form->Abacus.UnitsCount, 1);
    // The first red bead, in slot 1.
    QCOMPARE(FormFixture::RodPixel(f.Image(1), 32, 480), BeadColours::Units);
}

void TestWindow::disablingFocusedButtonLeavesFocusWithWindow()
{
    FormFixture f;
    QVERIFY(f.ok);
    QCOMPARE(QApplication::focusWidget(), f.Button(1));
    f.Button(1)->setEnabled(false);
    // Qt by itself passes the focus of a disabled widget on to the next in the tab order. That
    // would be button 2, and the Space below would then drop a tens bead.
    QCOMPARE(QApplication::focusWidget(), nullptr);
    QCOMPARE(QApplication::activeWindow(), f.form.get());
    // Space now reaches no button.
    QSignalSpy clicks(f.Button(2), &QPushButton::clicked);
    // With no focused widget the key is sent to the window itself.
    QTest::keyClick(f.form.get(), Qt::Key_Space);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(f.form->Abacus.TensCount, 0);
}

void TestWindow::timerIgnoresEqualValues()
{
    FormTimer timer(600, true);
    QSignalSpy ticks(&timer, &FormTimer::tick);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(300);
    // Neither of these may restart the countdown (QTimer's own calls would).
    timer.SetInterval(600);
    timer.SetEnabled(true);
    QVERIFY(ticks.wait(2000));
    // An undisturbed countdown ends at about 600 ms; one restarted at 300 would end at about 900.
    // The limit of 850 tells the two apart and leaves room for a slow machine.
    QVERIFY2(clock.elapsed() < 850, qPrintable(QString::number(clock.elapsed())));
}

void TestWindow::timerRestartsOnRealChange()
{
    FormTimer timer(300, true);
    QSignalSpy ticks(&timer, &FormTimer::tick);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(150);
    timer.SetInterval(500);
    QVERIFY(ticks.wait(2000));
    // Restarted at 150 with the new interval, the tick is due at about 650 ms. The old countdown
    // would end at 300, and a new interval counted from the first start at 500. The 10 ms below
    // 650 allow for timer rounding.
    QVERIFY2(clock.elapsed() >= 640, qPrintable(QString::number(clock.elapsed())));
    // Disabled: no more ticks; enabled again: a full interval later.
    timer.SetEnabled(false);
    QVERIFY(!timer.IsRunning());
    // 700 ms is longer than the 500 ms interval, so a timer still running would have ticked within
    // it.
    QVERIFY(!ticks.wait(700));
    timer.SetEnabled(true);
    QVERIFY(timer.IsRunning());
    QVERIFY(ticks.wait(2000));
}

void TestWindow::panelTooltip()
{
    FormFixture f;
    QVERIFY(f.ok);
    QWidget* panel = f.Control("Panel1");
    QCOMPARE(panel->cursor().shape(), Qt::PointingHandCursor);
    // A widget without a cursor of its own reports its parent's, so this holds whether the picture
    // sets the hand or inherits it.
    QCOMPARE(f.Image(7)->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(f.Label("Label2")->cursor().shape(), Qt::PointingHandCursor);

    // Rest on the panel's margin: shown after the pause, gone after its time.
    QTest::mouseMove(panel, QPoint(5, 5));
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 2000);
    QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(QToolTip::text(), QStringLiteral("Scegli la base"));
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 5000);
    // The clock still counts from the mouse move, so these 2500 ms include the pause before the
    // tooltip appeared.
    QVERIFY2(clock.elapsed() >= 2500, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
