// The exercise strip in the built window on the offscreen platform, driven
// by real clicks, keys and touches: each kind of task solved, wrong then
// right, "Mostrami", the round's end and the next level, undo stopping at
// the task's start, the number labels hidden, the settings file, a new
// base, leaving; and the window unchanged while the exercises are off.
#include "BeadGuards.h"
#include "ExerciseSettingsDialog.h"
#include "ExerciseSettingsFile.h"
#include "ExerciseSounds.h"
#include "ExerciseStrip.h"
#include "Exercises.h"
#include "FormFixture.h"
#include "NumberRules.h"
#include "Rods.h"
#include "ViewSettings.h"
#include "WindowView.h"
#include "Zoom.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

namespace {

QPointingDevice* TouchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

enum class Input
{
    Clicks,
    Keys,
    Touch
};

} // namespace

Q_DECLARE_METATYPE(Input)
Q_DECLARE_METATYPE(ExerciseKind)

class TestExercisesWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void nothingUntilTurnedOn();
    void stripBesideTheLayout();
    void solved_data();
    void solved();
    void wrongThenRight();
    void showMe_data();
    void showMe();
    void noUndoWhileShowing();
    void roundEndAndNextLevel();
    void undoStopsAtTheStart();
    void numbersHidden_data();
    void numbersHidden();
    void buttonsAtTheStart_data();
    void buttonsAtTheStart();
    void answerTakesTheBaseDigits();
    void leavingFromTheAnswer();
    void newBaseNewTask();
    void leaving_data();
    void leaving();
    void escapeLeavesFullScreenFirst();
    void garbledSettings();
    void settingsDialog();
    void settingsKeptAtExit();
    void fitWithTheStrip();
    void sounds_data();
    void sounds();

private:
    // The settings file's [Exercises] group, as a teacher would write it.
    void Settings(const QMap<QString, QString>& values);
    // A window with the exercises turned on by Ctrl+E, in base 10 or,
    // with the base set by its keys first, in a lower base.
    std::unique_ptr<FormFixture> Started(int base = 10);
    void Press(FormFixture& f, QWidget* w, Input input);
    void Tap(FormFixture& f, QWidget* w);
    // Builds the task's target with real events, as its plan says.
    void Solve(FormFixture& f, Input input);
    void Check(FormFixture& f, Input input);
    QString Shown(FormFixture& f, const char* label);

    QTemporaryDir config_;
};

void TestExercisesWindow::initTestCase()
{
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    qputenv("VELBO_EXERCISES_SEED", "2029");
}

void TestExercisesWindow::init()
{
    QFile::remove(config_.path() + QStringLiteral("/velbo/velbo.conf"));
}

void TestExercisesWindow::Settings(const QMap<QString, QString>& values)
{
    QSettings file(config_.path() + QStringLiteral("/velbo/velbo.conf"), QSettings::NativeFormat);
    file.beginGroup(QStringLiteral("Exercises"));
    for (auto it = values.begin(); it != values.end(); ++it) {
        file.setValue(it.key(), it.value());
    }
}

std::unique_ptr<FormFixture> TestExercisesWindow::Started(int base)
{
    auto f = std::make_unique<FormFixture>();
    if (!f->ok) {
        return {};
    }
    for (int b = 10; b > base; --b) {
        QTest::keyClick(f->form.get(), Qt::Key_Minus);
    }
    if (f->form->Abacus.Base != base) {
        return {};
    }
    QTest::keyClick(f->form.get(), Qt::Key_E, Qt::ControlModifier);
    if (!QTest::qWaitFor([&] {
            return f->form->ExercisesPart() != nullptr &&
                   f->form->ExercisesPart()->Strip()->isVisible();
        })) {
        return {};
    }
    return f;
}

void TestExercisesWindow::Tap(FormFixture& f, QWidget* w)
{
    // A finger reaches only what the view shows: the strip lies beyond an
    // 800-pixel window's edge until it is scrolled to.
    f.Control<QScrollArea>("FormScroll")->ensureWidgetVisible(w);
    QWindow* window = f.form->windowHandle();
    const QPoint p = w->mapTo(f.form.get(), w->rect().center());
    QTest::touchEvent(window, TouchScreen()).press(0, p, window);
    QTest::touchEvent(window, TouchScreen()).release(0, p, window);
}

void TestExercisesWindow::Press(FormFixture& f, QWidget* w, Input input)
{
    switch (input) {
    case Input::Clicks:
        QTest::mouseClick(w, Qt::LeftButton);
        break;
    case Input::Keys:
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key_Space);
        break;
    case Input::Touch:
        Tap(f, w);
        break;
    }
}

void TestExercisesWindow::Solve(FormFixture& f, Input input)
{
    const ExerciseTask task = f.form->ExercisesPart()->Round().Task();
    ExerciseStrip* strip = f.form->ExercisesPart()->Strip();
    for (const ExerciseStep& step : ShowMePlan(task)) {
        if (step.What == ExerciseStep::Action::Digit) {
            const int value = int(QString(QLatin1Char(step.Digit)).toInt(nullptr, 16));
            if (input == Input::Keys) {
                QTest::keyClick(strip->AnswerField(), step.Digit);
            } else {
                Press(f, strip->DigitButton(value), input);
            }
            continue;
        }
        PlaceButton* button = f.Button(int(step.On) + 1);
        // A carry from "u" greys it for half a second.
        QTRY_VERIFY(button->isEnabled());
        if (step.What == ExerciseStep::Action::Bead) {
            Press(f, button, input);
        } else if (input == Input::Keys) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Down);
        } else {
            ImageBox* rod = f.Image(int(step.On) + 1);
            if (input == Input::Clicks) {
                QTest::mousePress(rod, Qt::LeftButton);
                QTest::mouseRelease(rod, Qt::LeftButton);
            } else {
                Tap(f, rod);
            }
        }
    }
}

void TestExercisesWindow::Check(FormFixture& f, Input input)
{
    ExerciseStrip* strip = f.form->ExercisesPart()->Strip();
    if (input == Input::Keys) {
        // From wherever the focus is.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    } else {
        Press(f, strip->CheckButton(), input);
    }
}

QString TestExercisesWindow::Shown(FormFixture& f, const char* label)
{
    return f.Label(label)->text();
}

void TestExercisesWindow::nothingUntilTurnedOn()
{
    Settings({{"Kinds", "show"}});
    FormFixture f;
    QVERIFY(f.ok);
    QCOMPARE(f.form->ExercisesPart(), nullptr);
    QVERIFY(f.form->findChild<ExerciseStrip*>() == nullptr);
    QTRY_COMPARE(Shown(f, "tri"), QStringLiteral("000"));
    QTest::qWait(250);
    const QImage before = f.form->grab().toImage();

    // On and off again: the same pixels, once the abacus is as it was.
    QTest::keyClick(f.form.get(), Qt::Key_E, Qt::ControlModifier);
    QTRY_VERIFY(f.form->ExercisesPart() != nullptr &&
                f.form->ExercisesPart()->Strip()->isVisible());
    QVERIFY(f.form->grab().toImage() != before);
    QTest::keyClick(f.form.get(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(!f.form->ExercisesPart()->Strip()->isVisible());
    QTRY_COMPARE(Shown(f, "tri"), QStringLiteral("000"));
    QTest::qWait(250);
    QCOMPARE(f.form->grab().toImage(), before);
}

void TestExercisesWindow::stripBesideTheLayout()
{
    auto f = Started();
    QVERIFY(f);
    ExerciseStrip* strip = f->form->ExercisesPart()->Strip();
    // In the window's menu, checked, with its key.
    auto* entry = f->form->findChild<QAction*>(QStringLiteral("ExercisesEntry"));
    QVERIFY(entry->isChecked());
    QCOMPARE(entry->text(), QStringLiteral("Esercizi"));
    QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    QVERIFY(
        f->form->findChild<QMenu*>(QStringLiteral("BackgroundMenu"))->actions().contains(entry));

    // On the layout's right, its texts at least the bead buttons' size.
    QCOMPARE(strip->geometry(),
             QRect(ExerciseStrip::Left, 0, ExerciseStrip::Width, ExerciseStrip::Height));
    QWidget* content = f->Control("FormContent");
    QCOMPARE(content->minimumWidth(), ExerciseStrip::Left + ExerciseStrip::Width);
    const int bead = f->Button(1)->font().pixelSize();
    for (QWidget* text : std::initializer_list<QWidget*>{
             strip->TaskLabel(), strip->FeedbackLabel(), strip->CheckButton(), strip->NextButton(),
             strip->AnswerField(), strip->DigitButton(0)}) {
        QVERIFY(QFontInfo(text->font()).pixelSize() >= bead);
    }

    // Zoomed with the layout.
    QTest::keyClick(f->form.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(f->form->View().ZoomPercent(), 110);
    QCOMPARE(strip->geometry(), QRect(qRound(ExerciseStrip::Left * 1.1), 0,
                                      qRound((ExerciseStrip::Left + ExerciseStrip::Width) * 1.1) -
                                          qRound(ExerciseStrip::Left * 1.1),
                                      qRound(ExerciseStrip::Height * 1.1)));
    QCOMPARE(QFontInfo(strip->TaskLabel()->font()).pixelSize(), qRound(32 * 1.1));
    QCOMPARE(content->minimumWidth(), qRound((ExerciseStrip::Left + ExerciseStrip::Width) * 1.1));

    // Every control named in Italian for a screen reader.
    for (QWidget* control : strip->findChildren<QWidget*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        if (accessible->role() != QAccessible::Client) {
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                     control->metaObject()->className());
        }
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(strip->AnswerField())->text(QAccessible::Name),
             QStringLiteral("Risposta"));

    // After the Parts' controls in the Tab order.
    QWidget* last = f->Button(4);
    last->setFocus(Qt::TabFocusReason);
    QWidget* w = last;
    QList<QWidget*> chain;
    for (int n = 0; n < 40 && !strip->isAncestorOf(w); ++n) {
        w = w->nextInFocusChain();
        chain << w;
    }
    QVERIFY(strip->isAncestorOf(w));
    for (QWidget* before : chain) {
        QVERIFY2(!qobject_cast<PlaceButton*>(before), qPrintable(before->objectName()));
    }
}

void TestExercisesWindow::solved_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<Input>("input");
    const std::pair<const char*, int> kinds[] = {
        {"show", 3}, {"value", 2}, {"read", 5}, {"add", 2}, {"take", 4}};
    const std::pair<const char*, Input> inputs[] = {
        {"clicks", Input::Clicks}, {"keys", Input::Keys}, {"touch", Input::Touch}};
    for (const auto& [kind, level] : kinds) {
        for (const auto& [how, input] : inputs) {
            QTest::newRow(qPrintable(QStringLiteral("%1 by %2").arg(kind, how)))
                << kind << level << input;
        }
    }
}

void TestExercisesWindow::solved()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    QFETCH(Input, input);
    Settings({{"Kinds", kind}, {"Level", QString::number(level)}});
    auto f = Started();
    QVERIFY(f);
    if (kind == QLatin1String("value")) {
        // A value is asked only outside base 10.
        QTest::keyClick(f->form.get(), Qt::Key_Minus);
        QTRY_COMPARE(f->form->ExercisesPart()->Round().Task().Base, 9);
    }
    Exercises* exercises = f->form->ExercisesPart();
    const ExerciseTask task = exercises->Round().Task();
    QCOMPARE(ExerciseKindName(task.Kind), kind.toStdString());
    QCOMPARE(task.Level, level);
    QCOMPARE(exercises->Strip()->TaskLabel()->text(), QString::fromStdString(TaskWords(task)));
    QCOMPARE(f->form->Abacus, StateOf(task.Start, task.Base));
    // The focus where the task is done.
    QWidget* where = task.Kind == ExerciseKind::Read
                         ? static_cast<QWidget*>(exercises->Strip()->AnswerField())
                         : f->Button(1);
    QCOMPARE(QApplication::focusWidget(), where);

    Solve(*f, input);
    if (QTest::currentTestFailed()) {
        return;
    }
    if (task.Kind != ExerciseKind::Read) {
        QTRY_COMPARE(f->form->Abacus, StateOf(task.Target, task.Base));
    }
    Check(*f, input);
    const QString feedback = exercises->Strip()->FeedbackLabel()->text();
    QVERIFY2(feedback.startsWith(QStringLiteral("✓ Giusto! ")), qPrintable(feedback));
    QVERIFY(exercises->Round().Done());
    QCOMPARE(exercises->Round().Stars(), 1);
    QVERIFY(exercises->Strip()->NextButton()->isEnabled());
    QVERIFY(!exercises->Strip()->CheckButton()->isEnabled());
    Press(*f, exercises->Strip()->NextButton(), input);
    QCOMPARE(exercises->Round().Number(), 2);
}

void TestExercisesWindow::wrongThenRight()
{
    Settings({{"Kinds", "show"}, {"Level", "3"}});
    auto f = Started();
    QVERIFY(f);
    Exercises* exercises = f->form->ExercisesPart();
    ExerciseStrip* strip = exercises->Strip();
    const ExerciseTask task = exercises->Round().Task();
    const AbacusState target = StateOf(task.Target, 10);
    QVERIFY(target.TensCount > 0);

    // One bead too many on the units: the units are named.
    for (int n = 0; n <= target.UnitsCount && n < 9; ++n) {
        QTest::mouseClick(f->Button(1), Qt::LeftButton);
    }
    QTest::mouseClick(strip->CheckButton(), Qt::LeftButton);
    QVERIFY2(strip->FeedbackLabel()->text().startsWith(QStringLiteral("✗ Non ancora. Sulle ")),
             qPrintable(strip->FeedbackLabel()->text()));
    QVERIFY(!strip->ShowMeButton()->isVisible());
    // Nothing on the tens: the tens are named, the leftmost rod that differs.
    QTest::mouseClick(strip->CheckButton(), Qt::LeftButton);
    QCOMPARE(strip->FeedbackLabel()->text(),
             QStringLiteral("✗ Non ancora. Sulle decine non ci sono palline, ne %1.")
                 .arg(target.TensCount == 1 ? QStringLiteral("serve 1")
                                            : QStringLiteral("servono %1").arg(target.TensCount)));
    QVERIFY(strip->ShowMeButton()->isVisible());

    QTest::mouseClick(f->Button(4), Qt::LeftButton);
    Solve(*f, Input::Clicks);
    QTest::mouseClick(strip->CheckButton(), Qt::LeftButton);
    QCOMPARE(strip->FeedbackLabel()->text(),
             QStringLiteral("✓ Giusto! Il numero è %1.").arg(task.Target));
    QCOMPARE(exercises->Round().Stars(), 0);
    QVERIFY(!strip->ShowMeButton()->isVisible());
}

void TestExercisesWindow::showMe_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::newRow("add with a carry") << "add" << 2;
    QTest::newRow("take with a borrow") << "take" << 2;
    QTest::newRow("read: the digits typed") << "read" << 3;
}

void TestExercisesWindow::showMe()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    Settings({{"Kinds", kind}, {"Level", QString::number(level)}});
    auto f = Started();
    QVERIFY(f);
    Exercises* exercises = f->form->ExercisesPart();
    ExerciseStrip* strip = exercises->Strip();
    const ExerciseTask task = exercises->Round().Task();
    if (task.Kind != ExerciseKind::Read) {
        QTest::mouseClick(f->Button(1), Qt::LeftButton);
    }
    QTest::mouseClick(strip->CheckButton(), Qt::LeftButton);
    QTest::mouseClick(strip->CheckButton(), Qt::LeftButton);
    QVERIFY(strip->ShowMeButton()->isVisible());

    QElapsedTimer playing;
    playing.start();
    QTest::mouseClick(strip->ShowMeButton(), Qt::LeftButton);
    // Back at the start, then one step each half second, and the carries
    // and borrows show as the user's own do. The n-th step comes no sooner
    // than n beats after the click: the beat's timer keeps its schedule,
    // and a busy machine only makes a step, or the test's noticing it,
    // later.
    QCOMPARE(f->form->Abacus, StateOf(task.Start, task.Base));
    QCOMPARE(strip->Answer(), QString());
    const auto steps = ShowMePlan(task).size();
    QVERIFY(steps >= 2);
    const auto shown = [&] { return QStringLiteral("%1 %2").arg(f->Counts(), strip->Answer()); };
    QString last = shown();
    constexpr qint64 halfSecond = 500;
    int changes = 0;
    bool carried = false;
    for (bool more = true; more;) {
        // Once more after the plan has ended, for its last step.
        more =
            exercises->Playing() && playing.elapsed() < int(steps + 3) * Exercises::ShowMeBeat * 2;
        carried = carried || !f->ShownPictures().isEmpty();
        if (shown() != last) {
            const qint64 now = playing.elapsed();
            ++changes;
            // Qt's coarse timers may fire up to 5 % of their interval early
            // (Qt::CoarseTimer's documented accuracy).
            QVERIFY2(now >= qint64(changes) * halfSecond * 19 / 20,
                     qPrintable(QStringLiteral("step %1 at %2 ms").arg(changes).arg(now)));
            last = shown();
        }
        if (more) {
            QTest::qWait(10);
        }
    }
    QVERIFY(changes >= 2);
    QVERIFY(!exercises->Playing());
    QCOMPARE(carried, task.Kind != ExerciseKind::Read);
    if (task.Kind == ExerciseKind::Read) {
        QCOMPARE(strip->Answer(), QString::fromStdString(NumberText(task.Target, task.Base)));
    } else {
        QCOMPARE(f->form->Abacus, StateOf(task.Target, task.Base));
    }
    QVERIFY(strip->FeedbackLabel()->text().startsWith(QStringLiteral("✓ Ecco: ")));
    QVERIFY(exercises->Round().Done());
    QCOMPARE(exercises->Round().Stars(), 0);
    QVERIFY(strip->NextButton()->isEnabled());
    // Done, as after a right check: the abacus is the child's again, a
    // number that was to be read included.
    QTRY_VERIFY(f->Button(1)->isEnabled());
    const AbacusState before = f->form->Abacus;
    QTest::mouseClick(f->Button(1), Qt::LeftButton);
    QVERIFY(f->form->Abacus != before);
}

void TestExercisesWindow::noUndoWhileShowing()
{
    Settings({{"Kinds", "add"}, {"Level", "2"}});
    auto f = Started();
    QVERIFY(f);
    Exercises* exercises = f->form->ExercisesPart();
    ExerciseStrip* strip = exercises->Strip();
    const ExerciseTask task = exercises->Round().Task();
    QTest::mouseClick(f->Button(1), Qt::LeftButton);
    QTest::mouseClick(strip->CheckButton(), Qt::LeftButton);
    QTest::mouseClick(strip->CheckButton(), Qt::LeftButton);
    QTest::mouseClick(strip->ShowMeButton(), Qt::LeftButton);
    const AbacusState start = StateOf(task.Start, task.Base);
    QTRY_VERIFY(f->form->Abacus != start);
    QVERIFY(exercises->Playing());

    // The keys and the menu's entries leave the abacus to the play, which
    // still ends at the target.
    const QList<QKeyCombination> keys = {Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::Key_Y,
                                         Qt::CTRL | Qt::SHIFT | Qt::Key_Z};
    for (const QKeyCombination key : keys) {
        const AbacusState before = f->form->Abacus;
        QTest::keyClick(f->form.get(), key.key(), key.keyboardModifiers());
        QCOMPARE(f->form->Abacus, before);
    }
    auto* menu = f->form->findChild<QMenu*>(QStringLiteral("BackgroundMenu"));
    for (const char* name : {"Action4", "Action5"}) {
        QTest::keyClick(f->form.get(), Qt::Key_Menu);
        QTRY_VERIFY(menu->isVisible());
        auto* entry = f->form->findChild<QAction*>(QLatin1String(name));
        QVERIFY(menu->actions().contains(entry));
        QVERIFY(!entry->isEnabled());
        const AbacusState before = f->form->Abacus;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        QCOMPARE(f->form->Abacus, before);
        menu->close();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!exercises->Playing(), 10000);
    QCOMPARE(f->form->Abacus, StateOf(task.Target, task.Base));
    // Once the play has ended, undo works again.
    QVERIFY(f->form->findChild<QAction*>(QStringLiteral("Action4"))->isEnabled());
}

void TestExercisesWindow::roundEndAndNextLevel()
{
    Settings({{"Kinds", "show"}, {"Tasks", "3"}});
    auto f = Started();
    QVERIFY(f);
    Exercises* exercises = f->form->ExercisesPart();
    ExerciseStrip* strip = exercises->Strip();
    for (int n = 1; n <= 3; ++n) {
        QCOMPARE(strip->findChildren<QLabel*>().first()->text(),
                 QStringLiteral("Esercizio %1 di 3").arg(n));
        QCOMPARE(exercises->Round().Task().Level, 1);
        Solve(*f, Input::Keys);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(exercises->Round().Done());
        // The focus is on "Avanti", which Space or Enter presses.
        QCOMPARE(QApplication::focusWidget(), strip->NextButton());
        QTest::keyClick(strip->NextButton(), n == 2 ? Qt::Key_Return : Qt::Key_Space);
    }
    QCOMPARE(strip->TaskLabel()->text(), QStringLiteral("Hai finito: 3 su 3 al primo tentativo."));
    QVERIFY(strip->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly));
    QVERIFY(strip->TaskLabel()->text().contains(QStringLiteral("3 su 3")));
    QVERIFY(strip->NextButton()->isEnabled());
    QVERIFY(!strip->CheckButton()->isEnabled());
    QTest::mouseClick(strip->NextButton(), Qt::LeftButton);
    QCOMPARE(exercises->Round().Number(), 1);
    QCOMPARE(exercises->Round().Task().Level, 2);
}

void TestExercisesWindow::undoStopsAtTheStart()
{
    Settings({{"Kinds", "add"}, {"Level", "3"}});
    // Changes made before the exercises, which the task's start ends.
    auto f = std::make_unique<FormFixture>();
    QVERIFY(f->ok);
    for (int n = 0; n < 3; ++n) {
        QTest::mouseClick(f->Button(3), Qt::LeftButton);
    }
    QTest::keyClick(f->form.get(), Qt::Key_E, Qt::ControlModifier);
    QTRY_VERIFY(f->form->ExercisesPart() != nullptr);
    const ExerciseTask task = f->form->ExercisesPart()->Round().Task();
    const AbacusState start = StateOf(task.Start, 10);
    QCOMPARE(f->form->Abacus, start);
    auto* undo = f->form->findChild<QAction*>(QStringLiteral("Action4"));
    QVERIFY(!undo->isEnabled());
    QTest::mouseClick(f->Button(2), Qt::LeftButton);
    QTest::mouseClick(f->Button(3), Qt::LeftButton);
    QVERIFY(f->form->Abacus != start);
    for (int n = 0; n < 4; ++n) {
        QTest::keyClick(f->form.get(), Qt::Key_Z, Qt::ControlModifier);
    }
    QCOMPARE(f->form->Abacus, start);
    QVERIFY(!undo->isEnabled());
}

void TestExercisesWindow::numbersHidden_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("hide");
    QTest::addColumn<bool>("locked");
    QTest::newRow("read: hidden and locked") << "read" << "false" << true;
    QTest::newRow("show with HideNumbers") << "show" << "true" << false;
}

void TestExercisesWindow::numbersHidden()
{
    QFETCH(QString, kind);
    QFETCH(QString, hide);
    QFETCH(bool, locked);
    Settings({{"Kinds", kind}, {"HideNumbers", hide}, {"Level", "3"}});
    auto f = Started();
    QVERIFY(f);
    QTRY_COMPARE(Shown(*f, "tri"), QStringLiteral("?"));
    QCOMPARE(Shown(*f, "Label4"), QStringLiteral("?"));

    // Every way of changing the abacus, tried.
    const AbacusState before = f->form->Abacus;
    QTest::mouseClick(f->Button(1), Qt::LeftButton);
    QTest::mousePress(f->Image(2), Qt::LeftButton);
    QTest::mouseRelease(f->Image(2), Qt::LeftButton);
    QTest::mouseClick(f->Button(3), Qt::RightButton);
    QTest::keyClick(f->form.get(), Qt::Key_Plus);
    QTest::mouseClick(f->Button(4), Qt::LeftButton);
    QTest::qWait(50);
    QCOMPARE(f->form->Abacus == before, locked);
    QTest::qWait(250);
    QCOMPARE(Shown(*f, "tri"), QStringLiteral("?"));

    // Leaving shows the number again.
    QTest::keyClick(f->form.get(), Qt::Key_E, Qt::ControlModifier);
    QTRY_COMPARE(Shown(*f, "tri"), QString::fromStdString(NumberInBase(f->form->Abacus)));
    QCOMPARE(Shown(*f, "Label4"), QString::number(DecimalValue(f->form->Abacus)));
}

void TestExercisesWindow::buttonsAtTheStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("base");
    // Whether a rod of the start stands at the base's limit, so that its
    // guard greys its button (each row's start is fixed by the seed).
    QTest::addColumn<bool>("limit");
    QTest::newRow("show in base 10") << "show" << 10 << false;
    QTest::newRow("show in base 2") << "show" << 2 << false;
    QTest::newRow("value in base 2") << "value" << 2 << false;
    QTest::newRow("read in base 10") << "read" << 10 << false;
    QTest::newRow("read in base 2, the left rod full") << "read" << 2 << true;
    QTest::newRow("add in base 10") << "add" << 10 << false;
    QTest::newRow("add in base 2") << "add" << 2 << false;
    QTest::newRow("take in base 10") << "take" << 10 << false;
    QTest::newRow("take in base 2, the left rod full") << "take" << 2 << true;
}

// At a task's start the buttons are as the start's guards say, but for a
// number to be read, where all four are greyed and nothing of the user's
// reaches the abacus; after leaving they are as the guards say again.
void TestExercisesWindow::buttonsAtTheStart()
{
    QFETCH(QString, kind);
    QFETCH(int, base);
    QFETCH(bool, limit);
    Settings({{"Kinds", kind}, {"Level", "5"}});
    auto f = Started(base);
    QVERIFY(f);
    const ExerciseTask task = f->form->ExercisesPart()->Round().Task();
    QCOMPARE(ExerciseKindName(task.Kind), kind.toStdString());
    QCOMPARE(task.Base, base);
    const AbacusState start = StateOf(task.Start, task.Base);
    QCOMPARE(f->form->Abacus, start);
    QString guards;
    for (const Rod rod : RodsInOrder) {
        guards += GuardHolds(start, rod) ? QLatin1Char('0') : QLatin1Char('1');
    }
    QCOMPARE(guards != QStringLiteral("111"), limit);
    const bool read = task.Kind == ExerciseKind::Read;
    QCOMPARE(f->EnabledButtons(), read ? QStringLiteral("000") : guards);
    QCOMPARE(f->Button(4)->isEnabled(), !read);
    // The refresh greys no more than the guards did.
    QTest::qWait(250);
    QCOMPARE(f->EnabledButtons(), read ? QStringLiteral("000") : guards);

    if (read) {
        // Every way of changing the abacus, through the window system,
        // each looked at on its own: a new base would set a new start.
        QWindow* window = f->form->windowHandle();
        const auto unchanged = [&] {
            return f->form->Abacus == start &&
                   f->Label("Label2")->text() == QString::number(base) &&
                   f->EnabledButtons() == QStringLiteral("000") && !f->Button(4)->isEnabled();
        };
        for (int n = 1; n <= 4; ++n) {
            QTest::mouseClick(window, Qt::LeftButton, {}, FormFixture::Centre(f->Button(n)));
            QTest::mouseClick(window, Qt::RightButton, {}, FormFixture::Centre(f->Button(n)));
            Tap(*f, f->Button(n));
            QTest::qWait(20);
            QVERIFY2(unchanged(), qPrintable(QStringLiteral("button %1").arg(n)));
        }
        for (int n = 1; n <= 3; ++n) {
            const QPoint bottom = f->Image(n)->mapTo(f->form.get(), FormFixture::SlotCentre(1));
            QTest::mousePress(window, Qt::LeftButton, {}, bottom);
            QTest::mouseRelease(window, Qt::LeftButton, {}, bottom);
            QTest::qWait(20);
            QVERIFY2(unchanged(), qPrintable(QStringLiteral("rod %1").arg(n)));
        }
        QWidget* panel = f->Control("Panel1");
        for (const char* arrow : {"Image8", "Image10"}) {
            QTest::mouseMove(window, panel->mapTo(f->form.get(), QPoint(4, 4)));
            QWidget* lit = f->Control(arrow);
            QTRY_VERIFY(lit->isVisible());
            QTest::mousePress(window, Qt::LeftButton, {}, FormFixture::Centre(lit));
            QTest::mouseRelease(window, Qt::LeftButton, {}, FormFixture::Centre(lit));
            QTest::qWait(20);
            QVERIFY2(unchanged(), arrow);
        }
        // The base's keys work from anywhere but the answer field, which
        // takes them as text.
        for (const Qt::Key key : {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_PageUp, Qt::Key_PageDown}) {
            QTest::keyClick(f->form.get(), key);
            QTest::qWait(20);
            QVERIFY2(unchanged(), qPrintable(QKeySequence(key).toString()));
        }
        // Nor does the refresh give a button back.
        QTest::qWait(250);
        QVERIFY(unchanged());
        QCOMPARE(f->form->ExercisesPart()->Round().Task().Start, task.Start);
    }

    QTest::keyClick(f->form.get(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(!f->form->ExercisesPart()->Strip()->isVisible());
    QCOMPARE(f->EnabledButtons(), guards);
    QVERIFY(f->Button(4)->isEnabled());
    // And they work again: RESET empties the abacus.
    QTest::mouseClick(f->Button(4), Qt::LeftButton);
    QCOMPARE(f->form->Abacus, StateOf(0, base));
}

void TestExercisesWindow::answerTakesTheBaseDigits()
{
    Settings({{"Kinds", "read"}});
    auto f = Started();
    QVERIFY(f);
    ExerciseStrip* strip = f->form->ExercisesPart()->Strip();
    QLineEdit* answer = strip->AnswerField();
    QVERIFY(answer->isVisible());
    QCOMPARE(answer->accessibleName(), QStringLiteral("Risposta"));
    QTest::keyClicks(answer, QStringLiteral("1a9x"));
    QCOMPARE(answer->text(), QStringLiteral("19"));
    for (int value = 0; value < 16; ++value) {
        QCOMPARE(strip->DigitButton(value)->isVisible(), value < 10);
    }
    // Enter in the field checks, a wrong answer is told as one.
    QTest::keyClick(answer, Qt::Key_Return);
    if (f->form->ExercisesPart()->Round().Task().Target != 19) {
        QCOMPARE(strip->FeedbackLabel()->text(),
                 QStringLiteral("✗ Non ancora: conta le palline di ogni asta."));
    }
    QCOMPARE(f->form->ExercisesPart()->Round().WrongChecks(),
             f->form->ExercisesPart()->Round().Task().Target != 19 ? 1 : 0);
}

// Ctrl+E leaves from the answer field too, though a line edit takes it
// for the end of the line where the desktop's keys are Emacs-like.
void TestExercisesWindow::leavingFromTheAnswer()
{
    Settings({{"Kinds", "read"}});
    auto f = Started();
    QVERIFY(f);
    ExerciseStrip* strip = f->form->ExercisesPart()->Strip();
    QLineEdit* answer = strip->AnswerField();
    QTRY_COMPARE(QApplication::focusWidget(), answer);
    QTest::keyClick(answer, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(!strip->isVisible());
}

void TestExercisesWindow::newBaseNewTask()
{
    Settings({{"Kinds", "show"}, {"Level", "5"}});
    auto f = Started();
    QVERIFY(f);
    Exercises* exercises = f->form->ExercisesPart();
    QTest::mouseClick(f->Button(1), Qt::LeftButton);
    QTest::keyClick(f->form.get(), Qt::Key_Plus);
    QTRY_COMPARE(exercises->Round().Task().Base, 11);
    QVERIFY(exercises->Strip()->TaskLabel()->text().endsWith(QStringLiteral(" in base 11.")));
    QCOMPARE(f->form->Abacus, StateOf(0, 11));
    QCOMPARE(exercises->Round().Number(), 1);
}

void TestExercisesWindow::leaving_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("the entry again") << false;
    QTest::newRow("Escape") << true;
}

void TestExercisesWindow::leaving()
{
    QFETCH(bool, escape);
    Settings({{"Kinds", "add"}, {"Level", "3"}});
    auto f = Started();
    QVERIFY(f);
    QTest::mouseClick(f->Button(1), Qt::LeftButton);
    const AbacusState shown = f->form->Abacus;
    if (escape) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        QTest::keyClick(f->form.get(), Qt::Key_E, Qt::ControlModifier);
    }
    QVERIFY(!f->form->ExercisesPart()->Strip()->isVisible());
    QVERIFY(!f->form->findChild<QAction*>(QStringLiteral("ExercisesEntry"))->isChecked());
    QCOMPARE(f->form->Abacus, shown);
    QCOMPARE(f->Control("FormContent")->minimumWidth(), ExerciseStrip::Left);
    // The abacus is the user's again.
    QTest::mouseClick(f->Button(2), Qt::LeftButton);
    QCOMPARE(f->form->Abacus.TensCount, (shown.TensCount + 1) % 10);
}

void TestExercisesWindow::escapeLeavesFullScreenFirst()
{
    Settings({{"Kinds", "show"}});
    auto f = Started();
    QVERIFY(f);
    QTest::keyClick(f->form.get(), Qt::Key_F11);
    QTRY_VERIFY(f->form->isFullScreen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!f->form->isFullScreen());
    QVERIFY(f->form->ExercisesPart()->Strip()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!f->form->ExercisesPart()->Strip()->isVisible());
}

void TestExercisesWindow::garbledSettings()
{
    Settings({{"Kinds", "add,multiply"}, {"Tasks", "many"}, {"Level", "9"}, {"Sounds", "0"}});
    auto f = Started();
    QVERIFY(f);
    Exercises* exercises = f->form->ExercisesPart();
    QCOMPARE(exercises->Round().Task().Kind, ExerciseKind::Add);
    QCOMPARE(exercises->Round().Tasks(), 5);
    QCOMPARE(exercises->Round().Task().Level, 1);
}

// A teacher's settings saved just before Velbo is closed, while the file
// is slow to take them, are still written: the program waits for them at
// exit as for the view's last write (see main.cpp).
void TestExercisesWindow::settingsKeptAtExit()
{
    ExerciseSettings settings;
    settings.Tasks = 7;
    settings.Sounds = false;
    {
        // The share the file lies on holding the file's thread for a while.
        ViewSettings::FileWorker()->start([] { QThread::msleep(300); });
        ExerciseSettingsFile::Write(settings);
        ViewSettings atExit;
    }
    QSettings file(config_.path() + QStringLiteral("/velbo/velbo.conf"), QSettings::NativeFormat);
    QCOMPARE(file.value(QStringLiteral("Exercises/Tasks")).toString(), QStringLiteral("7"));
    QCOMPARE(file.value(QStringLiteral("Exercises/Sounds")).toString(), QStringLiteral("false"));
}

void TestExercisesWindow::settingsDialog()
{
    Settings({{"Tasks", "abc"}, {"Level", "2"}});
    auto f = std::make_unique<FormFixture>();
    QVERIFY(f->ok);
    // From the window's menu, opened from the keyboard.
    QTest::keyClick(f->form.get(), Qt::Key_Menu);
    auto* menu = f->form->findChild<QMenu*>(QStringLiteral("BackgroundMenu"));
    QTRY_VERIFY(menu->isVisible());
    auto* entry = f->form->findChild<QAction*>(QStringLiteral("ExerciseSettingsEntry"));
    QCOMPARE(entry->text(), QString::fromUtf8("Impostazioni degli esercizi…"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    ExerciseSettingsDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = f->form->findChild<ExerciseSettingsDialog*>()) && dialog->isVisible());
    QCOMPARE(f->form->ExercisesPart(), nullptr);

    // What the file said, the garbled number as its default.
    auto* tasks = dialog->findChild<QSpinBox*>(QStringLiteral("Tasks"));
    auto* level = dialog->findChild<QComboBox*>(QStringLiteral("Level"));
    QCOMPARE(tasks->value(), 5);
    QCOMPARE(level->currentIndex(), 2);
    QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    for (const char* kind : {"show", "value", "read", "add", "take"}) {
        auto* box = dialog->findChild<QCheckBox*>(QString::fromLatin1(kind));
        QVERIFY(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    QVERIFY(!ok->isEnabled());
    QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("take")), Qt::LeftButton, {},
                      QPoint(8, 8));
    QVERIFY(ok->isEnabled());
    tasks->setFocus();
    QTest::keyClick(tasks, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(tasks, QStringLiteral("7"));
    QTest::keyClick(level, Qt::Key_Up);
    for (const char* box : {"HideNumbers", "Sounds"}) {
        QTest::mouseClick(dialog->findChild<QCheckBox*>(QString::fromLatin1(box)), Qt::LeftButton,
                          {}, QPoint(8, 8));
    }
    QTest::mouseClick(ok, Qt::LeftButton);

    // Kept in the file, where a teacher may copy it from.
    QSettings file(config_.path() + QStringLiteral("/velbo/velbo.conf"), QSettings::NativeFormat);
    QTRY_COMPARE((file.sync(), file.value(QStringLiteral("Exercises/Tasks")).toString()),
                 QStringLiteral("7"));
    QCOMPARE(file.value(QStringLiteral("Exercises/Kinds")).toStringList(), QStringList{"take"});
    QCOMPARE(file.value(QStringLiteral("Exercises/Level")).toString(), QStringLiteral("1"));
    QCOMPARE(file.value(QStringLiteral("Exercises/HideNumbers")).toString(),
             QStringLiteral("true"));
    QCOMPARE(file.value(QStringLiteral("Exercises/Sounds")).toString(), QStringLiteral("false"));

    // And read back by the next window that turns the exercises on.
    f.reset();
    f = Started();
    QVERIFY(f);
    const ExerciseSettings read = f->form->ExercisesPart()->Settings();
    QCOMPARE(read.Kinds, std::vector{ExerciseKind::Take});
    QCOMPARE(read.Tasks, 7);
    QCOMPARE(read.Level, 1);
    QVERIFY(read.HideNumbers);
    QVERIFY(!read.Sounds);
    QCOMPARE(f->form->ExercisesPart()->Round().Task().Kind, ExerciseKind::Take);
    QTRY_COMPARE(Shown(*f, "tri"), QStringLiteral("?"));
}

// Fitted to the window, the layout takes the strip in while it shows.
void TestExercisesWindow::fitWithTheStrip()
{
    Settings({{"Kinds", "show"}});
    FormFixture f;
    QVERIFY(f.ok);
    auto* scroll = f.Control<QScrollArea>("FormScroll");
    // From the window's menu, opened from the keyboard.
    QTest::keyClick(f.form.get(), Qt::Key_Menu);
    auto* menu = f.form->findChild<QMenu*>(QStringLiteral("BackgroundMenu"));
    QTRY_VERIFY(menu->isVisible());
    auto* fit = f.form->findChild<QAction*>(QStringLiteral("FitToWindow"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(fit).center());
    QTRY_VERIFY(f.form->View().Fitting());
    // The offscreen platform gives the window back its activation only when
    // asked, once the menu has closed.
    QTRY_VERIFY(!menu->isVisible());
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    const QSize room = scroll->maximumViewportSize();
    const qreal alone = f.form->View().ShownFactor();
    QCOMPARE(alone, std::min(room.width() / 769.0, room.height() / 561.0));

    QTest::keyClick(f.form.get(), Qt::Key_E, Qt::ControlModifier);
    QTRY_VERIFY(f.form->ExercisesPart() != nullptr &&
                f.form->ExercisesPart()->Strip()->isVisible());
    const int wide = ExerciseStrip::Left + ExerciseStrip::Width;
    QCOMPARE(f.form->View().ShownFactor(),
             std::max(Zoom::Smallest, std::min(room.width() / qreal(wide), room.height() / 561.0)));
    // The whole strip in the view, no scroll bar needed.
    ExerciseStrip* strip = f.form->ExercisesPart()->Strip();
    const QRect seen = QRect(strip->mapTo(scroll->viewport(), QPoint(0, 0)), strip->size());
    if (f.form->View().ShownFactor() > Zoom::Smallest) {
        QVERIFY(scroll->viewport()->rect().contains(seen));
    }
    QTest::keyClick(f.form.get(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(f.form->View().ShownFactor(), alone);
}

void TestExercisesWindow::sounds_data()
{
    QTest::addColumn<QString>("sounds");
    QTest::newRow("on") << "true";
    QTest::newRow("off") << "false";
}

// The right and wrong sounds found and opened at their checks (whether a
// server plays them is the carry sound's tests' business: the same player).
void TestExercisesWindow::sounds()
{
    QFETCH(QString, sounds);
    Settings({{"Kinds", "show"}, {"Sounds", sounds}});
    auto f = Started();
    QVERIFY(f);
    Exercises* exercises = f->form->ExercisesPart();
    QTest::mouseClick(exercises->Strip()->CheckButton(), Qt::LeftButton);
    if (sounds == QLatin1String("false")) {
        QCOMPARE(exercises->Sounds(), nullptr);
        return;
    }
    QTRY_VERIFY(exercises->Sounds()->IsOpen(false));
    QTRY_VERIFY(exercises->Sounds()->IsOpen(true));
    Solve(*f, Input::Clicks);
    QTest::mouseClick(exercises->Strip()->CheckButton(), Qt::LeftButton);
    QVERIFY(exercises->Round().Done());
}

QTEST_MAIN(TestExercisesWindow)
#include "tst_exercises_window.moc"
