// The pictures of the layout as the screen shows them: from the picture
// made for the screen's density (name@2x.jpg on a screen with two device
// pixels to the layout's pixel, this suite's second run), at the same size
// in the layout either way, and drawn pixel for pixel where unscaled.
#include "FormFixture.h"

class TestPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pictureMadeForTheScreen_data();
    void pictureMadeForTheScreen();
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

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
