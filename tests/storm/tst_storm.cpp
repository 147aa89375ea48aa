// A storm of random real events on the shown window, with the timers
// running, checked after every event against what the window must show
// whatever happened before. Run once with the carry sound beside the
// program and once without it (every error box answered at once).
//
// The seed is printed; VELBO_STORM_SEED replays another one and
// VELBO_STORM_EVENTS changes the number of events. On a failure the test
// prints the seed and the shortest script of events it could cut the
// failure down to.
#include "FormFixture.h"
#include "NumberRules.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWindow>

#include <optional>
#include <set>
#include <vector>

namespace {

enum class Kind
{
    Click,       // a press and release on a button or arrow
    Press,       // a press and release of the right or middle button
    DoubleClick, // on an arrow
    MoveMargin,  // over the base panel's bare margin
    MoveAway,    // over the window's bare background
    Key,         // Tab, Space or Enter to whatever has the focus
    Refresh,     // a tick of the refresh timer, through its own dispatch
    Release,     // a tick of the release timer, when it is running
    Wait,        // a few milliseconds of the event loop, real timers and all
};

struct Event
{
    Kind kind;
    int target = 0; // a control (see Targets) or a key
    Qt::MouseButton button = Qt::LeftButton;
};

const char* const Targets[] = {"Button1", "Button2", "Button3", "Button4", "Image8", "Image10"};
const Qt::Key Keys[] = {Qt::Key_Tab, Qt::Key_Space, Qt::Key_Return};

QString Describe(const Event& e)
{
    static const char* const buttons[] = {"", "left", "right", "", "middle"};
    switch (e.kind) {
    case Kind::Click:
        return QStringLiteral("click %1").arg(Targets[e.target]);
    case Kind::Press:
        return QStringLiteral("press %1 %2").arg(Targets[e.target], buttons[e.button]);
    case Kind::DoubleClick:
        return QStringLiteral("double-click %1").arg(Targets[e.target]);
    case Kind::MoveMargin:
        return QStringLiteral("move over the panel margin");
    case Kind::MoveAway:
        return QStringLiteral("move over the background");
    case Kind::Key:
        return QStringLiteral("key %1").arg(QKeySequence(Keys[e.target]).toString());
    case Kind::Refresh:
        return QStringLiteral("refresh tick");
    case Kind::Release:
        return QStringLiteral("release tick");
    case Kind::Wait:
        return QStringLiteral("wait %1 ms").arg(e.target);
    }
    return {};
}

std::vector<Event> Generate(quint64 seed, int count)
{
    QRandomGenerator random(seed);
    std::vector<Event> events;
    events.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int roll = random.bounded(100);
        Event e{Kind::Click};
        if (roll < 40) { // mostly beads
            e.target = random.bounded(3);
        } else if (roll < 44) {
            e.target = 3;
        } else if (roll < 52) {
            e = {Kind::Press, random.bounded(4),
                 random.bounded(2) ? Qt::RightButton : Qt::MiddleButton};
        } else if (roll < 62) {
            e.target = 4 + random.bounded(2);
        } else if (roll < 65) {
            e = {Kind::Press, 4 + random.bounded(2),
                 random.bounded(2) ? Qt::RightButton : Qt::MiddleButton};
        } else if (roll < 68) {
            e = {Kind::DoubleClick, 4 + random.bounded(2)};
        } else if (roll < 74) {
            e = {Kind::MoveMargin};
        } else if (roll < 77) {
            e = {Kind::MoveAway};
        } else if (roll < 87) {
            e = {Kind::Key, random.bounded(3)};
        } else if (roll < 93) {
            e = {Kind::Refresh};
        } else if (roll < 98) {
            e = {Kind::Release};
        } else {
            e = {Kind::Wait, 1 + random.bounded(5)};
        }
        events.push_back(e);
    }
    return events;
}

class Storm
{
public:
    Storm() : window_(f_.form->windowHandle())
    {
        // Checked right after every real refresh, too.
        QObject::connect(f_.Timer(1), &FormTimer::tick, f_.form.get(), [this] { CheckDisplay(); });
    }

    bool Ready() const { return f_.ok; }

    // Sends one event; returns what went wrong, if anything.
    std::optional<QString> Send(const Event& e)
    {
        Deliver(e);
        QCoreApplication::processEvents();
        if (!failure_) {
            CheckState();
        }
        return failure_;
    }

    std::set<int> bases;

private:
    QPoint At(const char* name) const { return FormFixture::Centre(f_.Control(name)); }

    void Deliver(const Event& e)
    {
        switch (e.kind) {
        case Kind::Click:
            QTest::mouseClick(window_, Qt::LeftButton, {}, At(Targets[e.target]));
            break;
        case Kind::Press:
            QTest::mousePress(window_, e.button, {}, At(Targets[e.target]));
            QTest::mouseRelease(window_, e.button, {}, At(Targets[e.target]));
            break;
        case Kind::DoubleClick:
            QTest::mouseDClick(window_, Qt::LeftButton, {}, At(Targets[e.target]));
            break;
        case Kind::MoveMargin:
            QTest::mouseMove(window_, f_.Control("Panel1")->mapTo(f_.form.get(), QPoint(4, 4)));
            break;
        case Kind::MoveAway:
            QTest::mouseMove(window_, QPoint(20, 300));
            break;
        case Kind::Key:
            QTest::keyClick(window_, Keys[e.target]);
            break;
        case Kind::Refresh:
            Q_EMIT f_.Timer(1)->tick();
            break;
        case Kind::Release:
            if (f_.Timer(2)->IsRunning()) {
                Q_EMIT f_.Timer(2)->tick();
            }
            break;
        case Kind::Wait:
            QTest::qWait(e.target);
            break;
        }
    }

    void Fail(const QString& what)
    {
        if (!failure_) {
            failure_ = what;
        }
    }

    void CheckDisplay()
    {
        const AbacusState& s = f_.form->Abacus;
        const QString text = QString::fromStdString(NumberInBase(s));
        const QString value = QString::number(DecimalValue(s));
        if (f_.Label("tri")->text() != text || f_.Label("Label4")->text() != value) {
            Fail(QStringLiteral("after a refresh the labels read %1 and %2, not %3 and %4")
                     .arg(f_.Label("tri")->text(), f_.Label("Label4")->text(), text, value));
        }
    }

    void CheckRod(int image, std::int32_t count, const QColor& colour)
    {
        const int shown = FormFixture::BeadsShown(f_.Image(image), colour);
        if (shown != std::min<std::int32_t>(count, 15)) {
            Fail(QStringLiteral("Image%1 holds %2 beads but shows %3 (-1: not a clean stack)")
                     .arg(image)
                     .arg(count)
                     .arg(shown));
        }
    }

    void CheckState()
    {
        const AbacusState& s = f_.form->Abacus;
        if (s.UnitsCount < 0 || s.TensCount < 0 || s.HundredsCount < 0) {
            Fail(QStringLiteral("a negative count"));
        }
        if (s.Base < MinBase || s.Base > MaxBase ||
            f_.Label("Label2")->text() != QString::number(s.Base)) {
            Fail(QStringLiteral("base %1 with the label reading %2")
                     .arg(s.Base)
                     .arg(f_.Label("Label2")->text()));
        }
        bases.insert(s.Base);
        CheckRod(1, s.UnitsCount, BeadColours::Units);
        CheckRod(2, s.TensCount, BeadColours::Tens);
        CheckRod(3, s.HundredsCount, BeadColours::Hundreds);
        if ((f_.Image(4)->isVisible() || f_.Image(5)->isVisible()) && !f_.Timer(2)->IsRunning()) {
            Fail(QStringLiteral("a carry picture shows with no release pending"));
        }
        if (QApplication::activeModalWidget()) {
            Fail(QStringLiteral("an error box stayed open"));
        }
    }

    FormFixture f_;
    QWindow* window_;
    std::optional<QString> failure_;
};

// Replays a script in a new window; the failure it meets, if any.
std::optional<QString> Replay(const std::vector<Event>& events)
{
    Storm storm;
    if (!storm.Ready()) {
        return QStringLiteral("the window did not show");
    }
    for (const Event& e : events) {
        if (auto failure = storm.Send(e)) {
            return failure;
        }
    }
    return std::nullopt;
}

// Cuts pieces out of a failing script for as long as it still fails.
std::vector<Event> Reduce(std::vector<Event> events)
{
    int replays = 0;
    for (std::size_t chunk = events.size() / 2; chunk >= 1 && replays < 300; chunk /= 2) {
        for (std::size_t at = 0; at + chunk <= events.size() && replays < 300;) {
            std::vector<Event> shorter(events.begin(), events.begin() + at);
            shorter.insert(shorter.end(), events.begin() + at + chunk, events.end());
            ++replays;
            if (Replay(shorter)) {
                events = std::move(shorter);
            } else {
                at += chunk;
            }
        }
    }
    return events;
}

} // namespace

class TestStorm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storm_data();
    void storm();
};

void TestStorm::storm_data()
{
    QTest::addColumn<bool>("withSound");
    QTest::newRow("sound present") << true;
    QTest::newRow("sound absent") << false;
}

void TestStorm::storm()
{
    QFETCH(bool, withSound);

    const quint64 seed = qEnvironmentVariableIsSet("VELBO_STORM_SEED")
                             ? qEnvironmentVariable("VELBO_STORM_SEED").toULongLong()
                             : 20261218;
    const int count = qEnvironmentVariableIsSet("VELBO_STORM_EVENTS")
                          ? qEnvironmentVariableIntValue("VELBO_STORM_EVENTS")
                          : 100000;
    qInfo().noquote() << "seed" << seed << "events" << count;

    QTemporaryDir elsewhere;
    const QString home = QDir::currentPath();
    if (!withSound) {
        QVERIFY(QDir::setCurrent(elsewhere.path()));
    } else {
        QVERIFY2(QFileInfo::exists(QStringLiteral("sounds/Slapper1.wav")),
                 "run from the build folder, beside the carry sound");
    }

    BoxAnswerer answer;
    const std::vector<Event> events = Generate(seed, count);
    Storm storm;
    QVERIFY(storm.Ready());
    std::optional<QString> failure;
    std::size_t failedAt = 0;
    for (; failedAt < events.size() && !failure; ++failedAt) {
        failure = storm.Send(events[failedAt]);
    }
    qInfo().noquote() << "events sent" << failedAt << "error boxes answered" << answer.texts.size()
                      << "bases visited" << storm.bases.size();

    if (failure) {
        qInfo().noquote() << "seed" << seed << "failed after event" << failedAt << ":" << *failure;
        const std::vector<Event> script =
            Reduce(std::vector<Event>(events.begin(), events.begin() + failedAt));
        qInfo().noquote() << "shortest script found (" << script.size() << "events ):";
        for (const Event& e : script) {
            qInfo().noquote() << "  " << Describe(e);
        }
    }
    QVERIFY(QDir::setCurrent(home));
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    QCOMPARE(int(storm.bases.size()), MaxBase - MinBase + 1);
    if (!withSound) {
        QVERIFY(answer.texts.size() > 0);
    }
}

QTEST_MAIN(TestStorm)
#include "tst_storm.moc"
