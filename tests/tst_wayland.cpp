// The program on a real Wayland compositor: weston, on its X11 back end
// inside a private X server (tests/with-weston.sh inside tests/with-x11.sh),
// with Velbo started as its own process on Qt's Wayland platform and no X
// display at all. The pointer is moved and clicked through the X server
// (xdotool), which weston takes as its seat's real input and hands on to
// Velbo's surface; what Velbo shows is read back from weston's output, as
// the X server holds it. This test program itself is an X client only.
//
// One window goes through one lesson, in order: it maps maximized, a click
// on "u" drops a bead, the tenth one carries and shows the carry picture,
// the base panel lights its arrows when the pointer is over its margin and
// a press on the lit up arrow changes the base, F11 makes it full screen
// (no title bar, the content at the output's corner) and Escape maximized
// again, and a click on the close button of the window's title bar (drawn
// by Qt's Wayland decoration) ends the program with status 0.
#include "BeadColours.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <functional>

class TestWayland : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mapsMaximized();
    void clickOnUDropsABead();
    void carryShowsItsPicture();
    void arrowsLightAndTheBaseChanges();
    void fullScreenAndBack();
    void closingTheWindowEndsTheProgram();
    void cleanupTestCase();

private:
    QImage Output() const;
    bool FindContent(const QImage& output);
    void Move(QPoint content);
    void Click(QPoint content);
    void ClickOutput(QPoint output);

    QString weston_; // weston's output window on the X server
    QProcess velbo_;
    QPoint origin_; // the window's content (0, 0) in weston's output
    QImage carryPicture_;
};

namespace {

// Colours no antialiasing touches: the middles of beads and of the bar's
// outline are drawn in exactly these.
const QColor Red = BeadColours::Units;
const QColor Blue = BeadColours::Tens;
const QColor Green = BeadColours::Hundreds;
const QColor Purple(128, 0, 128);
// weston's background (tests/with-weston.sh), which no pixel of Velbo has.
const QColor Desktop(0x20, 0x40, 0x80);

// Controls, in the window's content coordinates, as the layout places them.
const QRect UnitsRod(480, 16, 65, 497);
const QRect TensRod(280, 16, 65, 497);
const QRect HundredsRod(88, 16, 65, 497);
// The units rod's carry picture, less the two rows the level bar covers.
const QRect CarryPicture(480, 202, 65, 31);
const QRect UnitsButton(464, 520, 89, 41);
// Inside the base panel (its 3-pixel edge and bevel at 648, 16).
const QPoint PanelInside(648 + 3, 16 + 3);
const QRect LitUpArrow(PanelInside + QPoint(15, 23), QSize(53, 51));
const QRect LitDownArrow(PanelInside + QPoint(14, 126), QSize(53, 51));
const QRect BaseLabel(PanelInside + QPoint(20, 80), QSize(41, 37));
// A point of the panel's own background, over none of its children.
const QPoint PanelMargin(PanelInside + QPoint(4, 100));
// A point of the window's background, away from every control.
const QPoint Background(700, 540);
// The level bar's outline starts here (the bar at 80, 176).
const QPoint BarOutline(80, 176);

int Xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args);
}

QString XdotoolOutput(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// How many beads of `colour` a rod shows from the bottom, white above them,
// in the nine slots below the level bar; -1 when it shows anything else.
int BeadsShown(const QImage& output, QPoint origin, const QRect& rod, const QColor& colour)
{
    const auto at = [&](int slot) {
        const QPoint p = origin + rod.topLeft() + QPoint(32, 497 - 33 * slot + 16);
        return output.pixelColor(p);
    };
    int beads = 0;
    while (beads < 9 && at(beads + 1) == colour) {
        ++beads;
    }
    for (int slot = beads + 1; slot <= 9; ++slot) {
        if (at(slot) != QColor(Qt::white)) {
            return -1;
        }
    }
    return beads;
}

// Whether any of the desktop shows, on a grid over the output.
bool DesktopShows(const QImage& output)
{
    for (int y = 0; y < output.height(); y += 4) {
        for (int x = 0; x < output.width(); x += 4) {
            if (output.pixelColor(x, y) == Desktop) {
                return true;
            }
        }
    }
    return false;
}

int CountPixels(const QImage& output, const QRect& area, const std::function<bool(QColor)>& is)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += is(output.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return n;
}

bool OrangeRed(QColor c)
{
    return c.red() > 200 && c.green() < 140 && c.blue() < 100;
}

bool Dark(QColor c)
{
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}

// The mean difference per channel between an area of the output and a
// picture of the same size.
double MeanDifference(const QImage& output, const QRect& area, const QImage& picture)
{
    qint64 sum = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QColor a = output.pixelColor(area.topLeft() + QPoint(x, y));
            const QColor b = picture.pixelColor(x, y);
            sum +=
                qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
        }
    }
    return double(sum) / (3.0 * area.width() * area.height());
}

} // namespace

QImage TestWayland::Output() const
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(weston_.toULongLong())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Finds the window's content through the level bar's outline, the only
// purple there is: the top-left of its purple pixels is the bar's corner.
bool TestWayland::FindContent(const QImage& output)
{
    int left = output.width();
    int top = output.height();
    for (int y = 0; y < output.height(); ++y) {
        for (int x = 0; x < output.width(); ++x) {
            if (output.pixelColor(x, y) == Purple) {
                left = qMin(left, x);
                top = qMin(top, y);
            }
        }
    }
    if (left == output.width()) {
        return false;
    }
    origin_ = QPoint(left, top) - BarOutline;
    return true;
}

void TestWayland::ClickOutput(QPoint output)
{
    QCOMPARE(Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), weston_,
                      QString::number(output.x()), QString::number(output.y()),
                      QStringLiteral("click"), QStringLiteral("1")}),
             0);
}

void TestWayland::Move(QPoint content)
{
    const QPoint p = origin_ + content;
    QCOMPARE(Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), weston_,
                      QString::number(p.x()), QString::number(p.y())}),
             0);
}

void TestWayland::Click(QPoint content)
{
    ClickOutput(origin_ + content);
}

void TestWayland::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(qEnvironmentVariableIsSet("WAYLAND_DISPLAY"), "run inside tests/with-weston.sh");
    QTRY_VERIFY_WITH_TIMEOUT(
        !(weston_ = XdotoolOutput({QStringLiteral("search"), QStringLiteral("--class"),
                                   QStringLiteral("^Weston Compositor$")})
                        .section(QLatin1Char('\n'), 0, 0))
             .isEmpty(),
        30000);

    // Weston takes the X pointer's motion only once the pointer has entered
    // its window (weston 10 counts every move from there, and till then
    // keeps its own pointer where it was): the pointer starts outside it.
    const QStringList geometry =
        XdotoolOutput({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), weston_})
            .split(QLatin1Char('\n'));
    QRect window;
    for (const QString& line : geometry) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("X="))) {
            window.moveLeft(value.toInt());
        } else if (line.startsWith(QLatin1String("Y="))) {
            window.moveTop(value.toInt());
        } else if (line.startsWith(QLatin1String("WIDTH="))) {
            window.setWidth(value.toInt());
        } else if (line.startsWith(QLatin1String("HEIGHT="))) {
            window.setHeight(value.toInt());
        }
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint outside =
        window.contains(screen.topLeft()) ? screen.bottomRight() : screen.topLeft();
    QVERIFY2(!window.contains(outside), "weston's window leaves no room outside it");
    QCOMPARE(Xdotool({QStringLiteral("mousemove"), QString::number(outside.x()),
                      QString::number(outside.y())}),
             0);

    QVERIFY(carryPicture_.load(QStringLiteral(VELBO_ASSETS_DIR "/carry.jpg")));
    carryPicture_ = carryPicture_.scaled(65, 33, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .copy(0, 2, 65, 31)
                        .convertToFormat(QImage::Format_RGB32);

    // As a user on a Wayland desktop starts it: Qt's Wayland platform, and
    // no X server to fall back on. Beside its carry sound, silent.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent"));
    // In the sanitizer build: Qt's Wayland plugin and the EGL driver it
    // loads are built without frame pointers, so only the full unwinder
    // follows a leak at exit to the library that tests/lsan-system.supp
    // names for it.
    if (env.contains(QStringLiteral("ASAN_OPTIONS"))) {
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                       QStringLiteral(":fast_unwind_on_malloc=0"));
    }
    // The layout is found on the output by its pixels at 100%: full screen
    // keeps to them only with the fit to the window set off, in the private
    // configuration folder the X server's script made.
    const QString config = env.value(QStringLiteral("XDG_CONFIG_HOME"));
    QVERIFY2(QDir::isAbsolutePath(config), "no private XDG_CONFIG_HOME");
    QVERIFY(QDir().mkpath(config + QStringLiteral("/velbo")));
    QFile view(config + QStringLiteral("/velbo/velbo.conf"));
    QVERIFY(view.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(view.write("[View]\nFit=false\n") > 0);
    view.close();
    velbo_.setProcessEnvironment(env);
    velbo_.setProcessChannelMode(QProcess::ForwardedChannels);
    velbo_.setWorkingDirectory(QStringLiteral(VELBO_BUILD_DIR));
    velbo_.start(QStringLiteral(VELBO_PROGRAM), {});
    QVERIFY2(velbo_.waitForStarted(), qPrintable(velbo_.errorString()));
}

void TestWayland::mapsMaximized()
{
    QTRY_VERIFY_WITH_TIMEOUT(FindContent(Output()), 30000);
    // Maximized, the window (with its title bar) covers all of weston's
    // output: no pixel of the desktop is left, on a grid over the output.
    // The restored window (790 x 569) would leave most of it.
    QTRY_VERIFY_WITH_TIMEOUT(!DesktopShows(Output()), 10000);
    QVERIFY(FindContent(Output()));
    qInfo() << "output" << Output().size() << "content at" << origin_;
    // The content starts at the output's left, under the title bar.
    QVERIFY2(origin_.x() >= 0 && origin_.x() <= 8 && origin_.y() >= 0 && origin_.y() <= 60,
             qPrintable(QStringLiteral("content at %1, %2").arg(origin_.x()).arg(origin_.y())));
    // What the window shows at start: empty rods, no carry picture, plain
    // arrows. (Weston draws its pointer into the output: it is kept away.)
    Move(Background);
    QTRY_COMPARE(BeadsShown(Output(), origin_, UnitsRod, Red), 0);
    const QImage output = Output();
    QCOMPARE(BeadsShown(output, origin_, TensRod, Blue), 0);
    QCOMPARE(BeadsShown(output, origin_, HundredsRod, Green), 0);
    QCOMPARE(CountPixels(output, LitUpArrow.translated(origin_), OrangeRed), 0);
}

void TestWayland::clickOnUDropsABead()
{
    Click(UnitsButton.center());
    QTRY_COMPARE(BeadsShown(Output(), origin_, UnitsRod, Red), 1);
    QCOMPARE(BeadsShown(Output(), origin_, TensRod, Blue), 0);
}

void TestWayland::carryShowsItsPicture()
{
    for (int beads = 2; beads <= 9; ++beads) {
        Click(UnitsButton.center());
        QTRY_COMPARE(BeadsShown(Output(), origin_, UnitsRod, Red), beads);
    }
    const QRect picture = CarryPicture.translated(origin_);
    const double before = MeanDifference(Output(), picture, carryPicture_);

    // The tenth bead carries: the picture shows over the emptied units rod
    // for half a second. The output is read back as fast as it comes.
    Click(UnitsButton.center());
    double closest = before;
    QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired() && closest > 12.0) {
        closest = qMin(closest, MeanDifference(Output(), picture, carryPicture_));
    }
    qInfo() << "carry picture's area against the picture, mean difference per channel: before"
            << before << "at the carry" << closest;
    QVERIFY2(closest <= 12.0, "the carry picture did not show");
    QVERIFY(before > 40.0);

    // Then it hides again; the carried bead is on the tens rod.
    QTRY_VERIFY(MeanDifference(Output(), picture, carryPicture_) > 40.0);
    const QImage output = Output();
    QCOMPARE(BeadsShown(output, origin_, UnitsRod, Red), 0);
    QCOMPARE(BeadsShown(output, origin_, TensRod, Blue), 1);
}

void TestWayland::arrowsLightAndTheBaseChanges()
{
    const QRect up = LitUpArrow.translated(origin_);
    const QRect down = LitDownArrow.translated(origin_);
    const QRect units = UnitsButton.translated(origin_).adjusted(12, 8, -12, -8);
    const QRect baseLabel = BaseLabel.translated(origin_);

    Move(Background);
    QTRY_COMPARE(CountPixels(Output(), up, OrangeRed), 0);
    const QImage base10 = Output();
    QVERIFY2(CountPixels(base10, units, Dark) > 20, "u shows its place name in base 10");

    // Over the panel's margin, both arrows light.
    Move(PanelMargin);
    QTRY_VERIFY(CountPixels(Output(), up, OrangeRed) > 200);
    QTRY_VERIFY(CountPixels(Output(), down, OrangeRed) > 200);

    // A press on the lit up arrow: base 11, whose bead buttons show no
    // place names, and a new base in the panel.
    Click(LitUpArrow.center());
    QTRY_COMPARE(CountPixels(Output(), units, Dark), 0);
    const QImage base11 = Output();
    QVERIFY2(base11.copy(baseLabel) != base10.copy(baseLabel), "the base label changed");
    // The beads stay.
    QCOMPARE(BeadsShown(base11, origin_, TensRod, Blue), 1);
}

void TestWayland::fullScreenAndBack()
{
    const QPoint maximized = origin_;
    QVERIFY(maximized.y() > 0);
    // In base 11 the level bar, by which the content is found, stands one
    // step higher.
    const QPoint bar(0, -35);
    const auto contentAt = [this, bar](QPoint expected) {
        if (!FindContent(Output())) {
            return false;
        }
        origin_ -= bar;
        return origin_ == expected;
    };
    // Keys go to weston's window, which the clicks gave the X focus, and
    // from weston to the surface it last gave a click.
    QCOMPARE(Xdotool({QStringLiteral("key"), QStringLiteral("F11")}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(contentAt(QPoint(0, 0)), 10000);
    // The beads and the base stay as they were.
    Move(Background);
    QTRY_COMPARE(BeadsShown(Output(), origin_, TensRod, Blue), 1);
    const QRect units = UnitsButton.translated(origin_).adjusted(12, 8, -12, -8);
    QCOMPARE(CountPixels(Output(), units, Dark), 0);

    QCOMPARE(Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(contentAt(maximized), 10000);
    // Maximized again, not a normal window that happens to sit there.
    QTRY_VERIFY_WITH_TIMEOUT(!DesktopShows(Output()), 10000);
}

void TestWayland::closingTheWindowEndsTheProgram()
{
    // The close button is the last thing drawn at the title bar's right:
    // the dark cross there, whatever Qt's decoration looks like around it.
    const QImage output = Output();
    const QRect band(output.width() - 48, 0, 48, origin_.y());
    QRect cross;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            if (Dark(output.pixelColor(x, y))) {
                cross |= QRect(x, y, 1, 1);
            }
        }
    }
    QVERIFY2(!cross.isEmpty(), "no close button in the title bar");
    // The rightmost glyph is the cross: keep its part right of any gap.
    QRect rightmost;
    for (int x = cross.right(); x >= cross.left(); --x) {
        bool column = false;
        for (int y = band.top(); y <= band.bottom(); ++y) {
            column = column || Dark(output.pixelColor(x, y));
        }
        if (!column && !rightmost.isEmpty()) {
            break;
        }
        if (column) {
            rightmost |= QRect(x, cross.top(), 1, cross.height());
        }
    }
    qInfo() << "close button's cross at" << rightmost;
    ClickOutput(rightmost.center());
    QVERIFY2(velbo_.waitForFinished(10000), "Velbo did not end after its window was closed");
    QCOMPARE(velbo_.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velbo_.exitCode(), 0);
}

void TestWayland::cleanupTestCase()
{
    if (velbo_.state() != QProcess::NotRunning) {
        velbo_.terminate();
        velbo_.waitForFinished(10000);
    }
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
