// A long lesson: ten thousand carries from "u", each opening and playing the
// carry sound on a real sound server, to see what the window's memory does
// over time and, in the sanitizer build, that nothing leaks or breaks on the
// way. Run from the build folder, where the carry sound is, inside
// tests/sound/with-pulse.sh. It fails when the memory grows as a leak at
// every carry would make it grow (see kMostHeapGrowth and
// kMostResidentGrowthKiB), and unless the server holds exactly one sample of
// ours at the end.
#include "FormFixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QWindow>

#include <cstddef>

#include <malloc.h>

#include <algorithm>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELBO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELBO_ASAN 1
#endif
#ifdef VELBO_ASAN
// The sanitizer runtime's own count (sanitizer/allocator_interface.h, which
// GCC does not install).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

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

// Bytes the program holds from the allocator, freed ones not counted (under
// AddressSanitizer not those it keeps in quarantine either).
qint64 HeapInUse()
{
#ifdef VELBO_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

// The samples in the sound server's cache that are ours, as pactl lists them.
QStringList OurCachedSamples()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {"list", "short", "samples"});
    if (!pactl.waitForFinished(10000))
        return {QStringLiteral("(pactl did not answer)")};
    const QRegularExpression ours(
        QStringLiteral("\\bvelbo-[a-z0-9]+-%1-\\d+\\b").arg(QCoreApplication::applicationPid()));
    QStringList found;
    for (auto it = ours.globalMatch(QString::fromUtf8(pactl.readAll())); it.hasNext();)
        found << it.next().captured();
    return found;
}

constexpr int kCarries = 10000;
constexpr int kSettled = 100; // carries after which the resident size is measured first
// The allocator's bytes in use are looked at from later on, every 1,000
// carries: libpulse's and Qt's free lists and pools grow in a few steps of
// tens of kilobytes, most of them (some 350 KB) over the first couple of
// thousand carries. A leak per carry grows them in every stretch instead: so
// the median of the eight stretches' growths must stay under 16 bytes a
// carry. A request left queued at each carry, or any other block kept per
// carry, takes at least a 32-byte chunk of malloc's (and as much of ASan's).
constexpr int kHeapSettled = 2000;
constexpr int kHeapStretch = 1000;
constexpr qint64 kMostHeapGrowth = qint64(kHeapStretch) * 16;
// The resident size may grow by less than 4 MiB: a decoded carry sound
// (13,230 16-bit frames, 26 KiB) kept at each carry would add 250 MiB; a
// sample uploaded at each would fill the server instead, which the count
// of our samples in its cache catches.
// Under AddressSanitizer it may grow by 320 MiB more: every carry frees
// blocks that the sanitizer keeps in its quarantine, up to 256 MiB, with
// their shadow (an eighth more) and its size classes' slack (a run grows by
// some 280 MiB); that is not the program's memory, and a sound kept per
// carry would still add its 250 MiB on top.
#ifdef VELBO_ASAN
constexpr qint64 kMostResidentGrowthKiB = (4 + 320) * 1024;
#else
constexpr qint64 kMostResidentGrowthKiB = 4 * 1024;
#endif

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
    const auto click = [window](QWidget* w) {
        QTest::mouseClick(window, Qt::LeftButton, {}, FormFixture::Centre(w));
    };

    qint64 earlyResident = 0;
    std::vector<qint64> heap; // at kHeapSettled, then at every kHeapStretch more
    for (int i = 1; i <= kCarries; ++i) {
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
            QTRY_VERIFY2_WITH_TIMEOUT(!OurCachedSamples().isEmpty(),
                                      "the carry sound is not in the server's cache", 10000);
        }
        click(reset);
        QVERIFY(u->isEnabled());
        // Lets the window's event loop run between clicks, as it would
        // between a child's clicks.
        QTest::qWait(0);
        if (i == kSettled)
            earlyResident = ResidentKiB();
        if (i >= kHeapSettled && (i - kHeapSettled) % kHeapStretch == 0)
            heap.push_back(HeapInUse());
    }
    const qint64 lateResident = ResidentKiB();
    std::vector<qint64> growths;
    QStringList stretches;
    for (std::size_t k = 1; k < heap.size(); ++k) {
        growths.push_back(heap[k] - heap[k - 1]);
        stretches << QString::number(growths.back());
    }
    QCOMPARE(growths.size(), std::size_t((kCarries - kHeapSettled) / kHeapStretch));
    std::vector<qint64> sorted = growths;
    std::sort(sorted.begin(), sorted.end());
    const qint64 medianGrowth = sorted[sorted.size() / 2];

    QCOMPARE(boxes.texts, QStringList());
    const QString report =
        QStringLiteral(
            "resident after %1 carries: %2 KiB; after %3: %4 KiB; growth %5 KiB; "
            "heap in use after %6: %7 bytes, then its growth in each %8 carries: %9 bytes")
            .arg(kSettled)
            .arg(earlyResident)
            .arg(kCarries)
            .arg(lateResident)
            .arg(lateResident - earlyResident)
            .arg(kHeapSettled)
            .arg(heap.front())
            .arg(kHeapStretch)
            .arg(stretches.join(QLatin1String(", ")));
    qInfo("%s", qPrintable(report));
    QVERIFY2(earlyResident > 0 && lateResident > 0, "no VmRSS in /proc/self/status");
    QVERIFY2(medianGrowth < kMostHeapGrowth, qPrintable(report));
    QVERIFY2(lateResident - earlyResident < kMostResidentGrowthKiB, qPrintable(report));
    // Uploaded once and played by name ever since: one sample of ours, with
    // the requests of the last carries answered.
    QTRY_COMPARE_WITH_TIMEOUT(OurCachedSamples().size(), 1, 10000);
}

QTEST_MAIN(TestSoak)

#include "tst_soak.moc"
