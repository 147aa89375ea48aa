// The window as the screen shows it, at one and (this suite's second run)
// two device pixels to the layout's pixel. The pictures: from the picture
// made for the screen's density (name@2x.jpg at two), at the same size in
// the layout either way, and drawn pixel for pixel where unscaled. The
// text: in the layout's faces, pixel for pixel as a style sheet naming
// them would draw it.
#include "FormFixture.h"

#include <cstdlib>
#include <initializer_list>

class TestPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pictureMadeForTheScreen_data();
    void pictureMadeForTheScreen();
    void textAsAStyleSheetDrawsIt_data();
    void textAsAStyleSheetDrawsIt();
};

void TestPictures::initTestCase()
{
    qInfo() << "device pixel ratio" << qApp->devicePixelRatio();
}

void TestPictures::pictureMadeForTheScreen_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QSize>("size"); // in the layout
    QTest::addColumn<bool>("unscaled");

    QTest::newRow("carry over units") << "Image4" << QSize(156, 207) << false;
    QTest::newRow("carry over tens") << "Image5" << QSize(156, 207) << false;
    QTest::newRow("carry over hundreds") << "Image6" << QSize(156, 207) << false;
    QTest::newRow("plain up arrow") << "Image7" << QSize(46, 63) << true;
    QTest::newRow("lit up arrow") << "Image8" << QSize(53, 51) << true;
    QTest::newRow("plain down arrow") << "Image9" << QSize(46, 63) << true;
    QTest::newRow("lit down arrow") << "Image10" << QSize(53, 51) << true;
}

void TestPictures::pictureMadeForTheScreen()
{
    QFETCH(QString, control);
    QFETCH(QSize, size);
    QFETCH(bool, unscaled);

    FormFixture f;
    QVERIFY(f.ok);
    ImageBox* image = f.Control<ImageBox>(control.toLatin1().constData());
    const qreal ratio = image->devicePixelRatioF();
    QVERIFY2(ratio == 1 || ratio == 2, qPrintable(QString::number(ratio)));

    QVERIFY2(image->picture().endsWith(QLatin1String(".jpg")), qPrintable(image->picture()));
    // A missing JPEG plugin leaves a null picture.
    const QPixmap& shown = image->Picture();
    QCOMPARE(shown.devicePixelRatio(), ratio);
    QCOMPARE(shown.deviceIndependentSize().toSize(), size);
    QCOMPARE(shown.size(), size * ratio);

    // The file made for this density, read on its own.
    QString file = image->picture();
    if (ratio == 2) {
        file.insert(file.lastIndexOf(QLatin1Char('.')), QLatin1String("@2x"));
    }
    const QImage made = QImage(file).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(made.size(), size * ratio);
    if (!unscaled) {
        return;
    }
    // What the control paints: the picture's own pixels at its top-left, not
    // a smaller picture enlarged.
    image->setVisible(true);
    QImage painted = image->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(painted.devicePixelRatio(), ratio);
    painted = painted.copy(QRect(QPoint(0, 0), made.size()));
    painted.setDevicePixelRatio(made.devicePixelRatio());
    QVERIFY(painted == made);
}

void TestPictures::textAsAStyleSheetDrawsIt_data()
{
    QTest::addColumn<bool>("refreshed");
    QTest::addColumn<int>("hundreds");
    QTest::addColumn<int>("tens");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("baseSteps"); // presses of + (up) or - (down) from 10

    QTest::newRow("start, before the first refresh") << false << 0 << 0 << 0 << 0;
    QTest::newRow("base 10, place names shown") << true << 1 << 2 << 3 << 0;
    QTest::newRow("base 16, widest value") << true << 13 << 14 << 15 << 6;
    QTest::newRow("base 2") << true << 1 << 0 << 1 << -8;
}

void TestPictures::textAsAStyleSheetDrawsIt()
{
    QFETCH(bool, refreshed);
    QFETCH(int, hundreds);
    QFETCH(int, tens);
    QFETCH(int, units);
    QFETCH(int, baseSteps);

    FormFixture window;
    FormFixture styled;
    QVERIFY(window.ok && styled.ok);
    // The faces as the layout names them, given the way a style sheet gives
    // them: the surface's to every control, and the number's, the value's,
    // the rod buttons' and the base's own.
    styled.Control("FormContent")
        ->setStyleSheet(QStringLiteral("font-family: \"DejaVu Sans\"; font-size: 11px;"));
    for (const char* name : {"tri", "Label4"}) {
        styled.Control(name)->setStyleSheet(
            QStringLiteral("font-family: \"DejaVu Serif\"; font-size: 43px;"));
    }
    for (const char* name : {"Button1", "Button2", "Button3", "Label2"}) {
        styled.Control(name)->setStyleSheet(
            QStringLiteral("font-family: \"DejaVu Sans\"; font-size: 32px;"));
    }

    // Each drawn as the active window, the focus on "u", as a child sees it.
    QImage drawn;
    QImage expected;
    for (FormFixture* f : {&window, &styled}) {
        f->form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->form.get()));
        if (!refreshed) {
            // What the first frame shows: the stored texts, no value yet.
            f->form->findChild<FormTimer*>(QStringLiteral("Timer1"))->SetEnabled(false);
        } else {
            f->form->Abacus = AbacusState{units, tens, hundreds, 10};
            for (int i = 0; i < std::abs(baseSteps); ++i) {
                QTest::keyClick(f->form.get(), baseSteps > 0 ? Qt::Key_Plus : Qt::Key_Minus);
            }
            const int base = 10 + baseSteps;
            const QString value = QString::number(units + base * tens + base * base * hundreds);
            QTRY_COMPARE_WITH_TIMEOUT(f->Label("Label4")->text(), value, 1000);
            QCOMPARE(f->Label("Label2")->text(), QString::number(base));
        }
        QCOMPARE(QApplication::focusWidget(), f->Button(1));
        (f == &window ? drawn : expected) = f->Control("FormContent")->grab().toImage();
    }
    QCOMPARE(window.Label("tri")->text(), styled.Label("tri")->text());
    for (const char* name : {"tri", "Label4", "Label3", "Label5", "Label2"}) {
        QCOMPARE(window.Label(name)->geometry(), styled.Label(name)->geometry());
    }
    QCOMPARE(drawn.size(), expected.size());
    QCOMPARE(drawn.devicePixelRatio(), qApp->devicePixelRatio());
    int differing = 0;
    QRect where;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) != expected.pixel(x, y)) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
        }
    }
    if (differing != 0) {
        qInfo() << "pixels differ within" << where;
        drawn.save(QStringLiteral("text-drawn.png"));
        expected.save(QStringLiteral("text-expected.png"));
    }
    QCOMPARE(differing, 0);
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
