// A long lesson: ten thousand carries from "u", each opening and playing the
// carry sound on a real sound server, to see what the window's memory does
// over time and, in the sanitizer build, that nothing leaks or breaks on the
// way. Run from the build folder, where the carry sound is, inside
// tests/sound/with-pulse.sh. The memory figures are printed for the reader;
// how much the resident size may grow depends on the allocator and on the
// sanitizers' own bookkeeping, so it is not judged here.
#include "FormFixture.h"

#include <QFile>
#include <QProcess>
#include <QWindow>

namespace {

// Resident size of this process, in KiB.
qint64 ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    }
    return -1;
}

// The samples in the sound server's cache, as pactl lists them.
QString CachedSamples()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {"list", "short", "samples"});
    if (!pactl.waitForFinished(10000))
        return {};
    return QString::fromUtf8(pactl.readAll()).trimmed();
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void carriesForALongTime();
};

void TestSoak::carriesForALongTime()
{
    // Without the private server the sound would go nowhere and the soak
    // would not exercise playback at all.
    QVERIFY2(!qEnvironmentVariable("VELBO_SOUND_SERVER").isEmpty(),
             "run inside tests/sound/with-pulse.sh");
    QVERIFY2(QFile::exists(QStringLiteral("sounds/Slapper1.wav")),
             "run from the build folder, beside the carry sound");

    FormFixture f;
    QVERIFY(f.ok);
    BoxAnswerer boxes;
    QWindow* window = f.form->windowHandle();
    PlaceButton* u = f.Button(1);
    PlaceButton* reset = f.Button(4);
    const auto click = [window, &f](QWidget* w) {
        QTest::mouseClick(window, Qt::LeftButton, {}, w->mapTo(f.form.get(), w->rect().center()));
    };

    const int carries = 10000;
    qint64 early = 0;
    for (int i = 1; i <= carries; ++i) {
        // One bead short of the base, so the next "u" carries; RESET then
        // gives "u" back without waiting for the release.
        f.form->Abacus.UnitsCount = f.form->Abacus.Base - 1;
        click(u);
        // (Not whether "u" is disabled: the release of an earlier carry may
        // come due during the click and give it back at once.)
        QVERIFY2(f.form->Abacus.UnitsCount == 0 && f.form->Abacus.TensCount == 1,
                 qPrintable(QStringLiteral("carry %1 did not happen").arg(i)));
        if (i == 1) {
            // The sound really went to the server: it is in its cache.
            const QString ours =
                QStringLiteral("velbo-carry-%1-").arg(QCoreApplication::applicationPid());
            QTRY_VERIFY2_WITH_TIMEOUT(CachedSamples().contains(ours),
                                      "the carry sound is not in the server's cache", 10000);
        }
        click(reset);
        QVERIFY(u->isEnabled());
        // Lets the window's event loop run between clicks, as it would
        // between a child's clicks.
        QTest::qWait(0);
        if (i == 100)
            early = ResidentKiB();
    }
    const qint64 late = ResidentKiB();

    QCOMPARE(boxes.texts, QStringList());
    qInfo("resident after 100 carries: %lld KiB; after %d: %lld KiB; growth %lld KiB", early,
          carries, late, late - early);
}

QTEST_MAIN(TestSoak)

#include "tst_soak.moc"
