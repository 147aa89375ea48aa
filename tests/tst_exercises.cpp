// The exercises' model: every kind and level in every base makes tasks in
// range that need what their level asks; right answers pass, wrong ones are
// told by the rod that differs; the round's stars and levels; the settings
// file's values, garbled ones included.
#include "Borrowing.h"
#include "ExerciseCheck.h"
#include "ExercisePlan.h"
#include "ExerciseRound.h"
#include "ExerciseSettings.h"
#include "ExerciseTask.h"
#include "NumberRules.h"
#include "Rods.h"

#include <QTest>

// Checks the exercise model without any window, from making a task to judging an answer, running a
// round and reading the settings. Slots with a twin ending in _data run once per row that the twin
// adds; the others build their one case themselves. Play carries out a task's plan with the carry
// rules written out here, so a plan is judged by the abacus it leaves, while Answer drives a round
// through its public calls. Seeds are fixed except in the fresh seed check, so a failure there
// repeats on the next run. ExerciseKind is declared a metatype because test rows carry it as a
// column.
Q_DECLARE_METATYPE(ExerciseKind)

namespace {

// What playing a plan on the abacus did: the state it left and where it
// carried or borrowed, by the rules the buttons and the take-away follow.
struct Played
{
    // Starts as the task's start number and is changed in place by each bead of the plan.
    AbacusState State;
    int AcrossUnits = 0; // carries or borrows between units and middle rod
    int AcrossLeft = 0;  // carries or borrows between middle and left rod
    // The digits the plan types, in order; Play puts a message here instead when a take-away finds
    // nothing to take.
    std::string Typed;
};

// Follows the plan one step at a time, so a crossing is counted at the very bead that causes it.
// In base 10, one bead on the units rod of 99 brings it to 10, which becomes 0 with a tenth ten;
// that rod then empties as well and the left rod gets 1, leaving 100 with one crossing of each
// sort.
Played Play(const ExerciseTask& task)
{
    Played played{StateOf(task.Start, task.Base), 0, 0, {}};
    AbacusState& s = played.State;
    for (const ExerciseStep& step : ShowMePlan(task)) {
        if (step.What == ExerciseStep::Action::Digit) {
            played.Typed += step.Digit;
        } else if (step.What == ExerciseStep::Action::Bead) {
            ++CountOf(s, step.On);
            // The units rod must be settled before the middle one, since its carry may be what
            // fills the middle rod. The left rod has no neighbour to carry to, so its count is
            // left as it is.
            if (s.UnitsCount >= s.Base) {
                s.UnitsCount = 0;
                ++s.TensCount;
                ++played.AcrossUnits;
            }
            if (s.TensCount >= s.Base) {
                s.TensCount = 0;
                ++s.HundredsCount;
                ++played.AcrossLeft;
            }
        } else {
            // TakeBead changes the state and names the rod that gave the bead. A giver other than
            // the rod asked for means a borrow.
            const std::optional<Rod> giver = TakeBead(s, step.On);
            if (!giver) {
                // Stops with the state short of the plan's end; tasks() prints this text if the
                // state then misses the target.
                played.Typed = "a take-away with nothing to take";
                break;
            }
            // Each comparison adds 0 or 1. A units bead taken from 100 in base 10 comes from the
            // left rod, so it counts on both lines; one taken from 20 comes from the middle rod
            // and counts only here.
            played.AcrossUnits += step.On == Rod::Units && giver != Rod::Units;
            played.AcrossLeft += step.On != Rod::Hundreds && giver == Rod::Hundreds;
        }
    }
    return played;
}

// The expected words are spelled out here rather than asked of the model, so a change in its
// wording shows up as a failure. Only base 10 has names for the places; in other bases the rods
// are told apart by position.
QString RodWords(Rod rod, int base)
{
    if (base == 10) {
        return rod == Rod::Hundreds ? "Sulle centinaia"
               : rod == Rod::Tens   ? "Sulle decine"
                                    : "Sulle unità";
    }
    return rod == Rod::Hundreds ? "Sull'asta di sinistra"
           : rod == Rod::Tens   ? "Sull'asta di mezzo"
                                : "Sull'asta di destra";
}

// Reads "hundreds,tens,units" and needs all three parts. The counts go in as given, so a row can
// put 16 beads on a rod in base 16, a state no number's own digits would give.
AbacusState Counts(const QString& text, int base)
{
    const QStringList counts = text.split(QLatin1Char(','));
    AbacusState state;
    state.Base = base;
    state.HundredsCount = counts[0].toInt();
    state.TensCount = counts[1].toInt();
    state.UnitsCount = counts[2].toInt();
    return state;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Answers the round's task: right at once ('*'), wrong once then right
// ('-'), or wrong twice and shown ('m').
void Answer(ExerciseRound& round, char how)
{
    const ExerciseTask task = round.Task();
    const AbacusState right = StateOf(task.Target, task.Base);
    const std::string answer = NumberText(task.Target, task.Base);
    AbacusState wrong = right;
    // The remainder keeps the count below the base and still different from the right one: in base
    // 10 a 4 becomes 5 and a 9 becomes 0.
    wrong.UnitsCount = (wrong.UnitsCount + 1) % task.Base;
    const std::string wrongAnswer = NumberText(task.Target + 1, task.Base);
    if (how != '*') {
        QVERIFY(!round.Check(wrong, wrongAnswer).Right);
    }
    if (how == 'm') {
        // The second wrong check is needed here, because ShowMe gives an empty plan before it.
        QVERIFY(!round.Check(wrong, wrongAnswer).Right);
        QVERIFY(!round.ShowMe().empty());
    } else {
        QVERIFY(round.Check(right, answer).Right);
    }
    QVERIFY(round.Done());
}

} // namespace

// Has no fields: each slot makes its own settings and rounds, so the slots can run alone or in
// another order.
class TestExercises : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tasks_data();
    void tasks();
    void words_data();
    void words();
    void wrongRod_data();
    void wrongRod();
    void round_data();
    void round();
    void levelStopsAtFive();
    void showMe();
    void newBase();
    void kinds();
    void seed();
    void settings_data();
    void settings();
    void settingsRoundTrip();
};

void TestExercises::tasks_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<ExerciseKind>("kind");
    QTest::addColumn<int>("level");
    for (int base = MinBase; base <= MaxBase; ++base) {
        for (int k = 0; k < ExerciseKindCount; ++k) {
            const ExerciseKind kind = ExerciseKind(k);
            // A value is given in decimal, so in base 10 it would ask the same as showing the
            // number; kinds() checks that the round leaves it out there.
            if (kind == ExerciseKind::Value && base == 10) {
                continue;
            }
            for (int level = MinExerciseLevel; level <= MaxExerciseLevel; ++level) {
                const QString name = QStringLiteral("base %1: %2, level %3")
                                         .arg(base)
                                         .arg(Q(ExerciseKindName(kind)))
                                         .arg(level);
                QTest::newRow(qPrintable(name)) << base << kind << level;
            }
        }
    }
}

void TestExercises::tasks()
{
    QFETCH(int, base);
    QFETCH(ExerciseKind, kind);
    QFETCH(int, level);

    const int b2 = base * base;
    // One rod is enough at level 1, two at levels 2 and 3, three above that: in base 10 the limits
    // are 10, 100 and 1000.
    const int top = level == 1 ? base : level <= 3 ? b2 : b2 * base; // every number below
    const bool arithmetic = kind == ExerciseKind::Add || kind == ExerciseKind::Take;
    // Each row has its own fixed seed, so a failing row makes the same 40 tasks when run alone.
    std::mt19937 random(std::uint32_t(base * 100 + int(kind) * 10 + level));
    for (int i = 0; i < 40; ++i) {
        const ExerciseTask task = MakeTask(kind, level, base, random);
        QCOMPARE(task.Kind, kind);
        QCOMPARE(task.Base, base);
        QCOMPARE(task.Level, level);
        for (const int number : {task.Start, task.Operand, task.Target}) {
            QVERIFY2(number >= 0 && number < top, qPrintable(Q(TaskWords(task))));
        }
        if (arithmetic) {
            // With an operand of 0 the target would equal the start, and an untouched abacus would
            // pass.
            QVERIFY(task.Operand >= 1);
            QCOMPARE(task.Target, kind == ExerciseKind::Add ? task.Start + task.Operand
                                                            : task.Start - task.Operand);
        } else {
            QCOMPARE(task.Operand, 0);
            // A number to read is already on the abacus; the tasks that build one start from empty
            // rods.
            QCOMPARE(task.Start, kind == ExerciseKind::Read ? task.Target : 0);
            // Levels 2 and 4 must really use the rod they add: in base 10 their targets start at
            // 10 and 100, while the other levels may go down to 1.
            QVERIFY(task.Target >= (level == 2 ? base : level == 4 ? b2 : 1));
        }

        // "Mostrami" builds the target; at levels 2 and 4 a sum or a
        // difference crosses as its level asks, and level 2 never reaches
        // the left rod.
        const Played played = Play(task);
        // A reading task is answered in writing, so its plan is judged by the digits typed and not
        // by the beads.
        if (kind == ExerciseKind::Read) {
            QCOMPARE(Q(played.Typed), Q(NumberText(task.Target, base)));
        } else {
            QVERIFY2(played.State == StateOf(task.Target, base), qPrintable(Q(played.Typed)));
        }
        if (arithmetic && level == 2) {
            QVERIFY2(played.AcrossUnits > 0, qPrintable(Q(TaskWords(task))));
            QCOMPARE(played.AcrossLeft, 0);
        }
        if (arithmetic && level == 4) {
            QVERIFY2(played.AcrossLeft > 0, qPrintable(Q(TaskWords(task))));
        }

        // Right answers pass, on the abacus and written, in either case and
        // with leading zeros.
        const std::string number = NumberText(task.Target, base);
        QVERIFY(CheckAbacus(task, StateOf(task.Target, base)).Right);
        QVERIFY(CheckAnswer(task, number).Right);
        QVERIFY(CheckAnswer(task, "0" + Q(number).toLower().toStdString()).Right);
        QVERIFY(Q(CheckAbacus(task, StateOf(task.Target, base)).Text).startsWith("Giusto! "));

        // Each wrong rod is named, and the leftmost of two.
        for (const Rod rod : {Rod::Hundreds, Rod::Tens, Rod::Units}) {
            AbacusState wrong = StateOf(task.Target, base);
            std::int32_t& count = CountOf(wrong, rod);
            // Moves the count by one without leaving the range: in base 10 a 4 becomes 5, but a 9
            // becomes 8, as a tenth bead would be a carry.
            count = count < base - 1 ? count + 1 : count - 1;
            // Spoils the units rod too when another rod is under test, so the verdict has two
            // wrong rods to choose from and must name the left one.
            if (rod != Rod::Units) {
                wrong.UnitsCount = (wrong.UnitsCount + 1) % base;
            }
            const ExerciseVerdict verdict = CheckAbacus(task, wrong);
            QVERIFY(!verdict.Right);
            QCOMPARE(verdict.WrongRod, std::optional<Rod>(rod));
            QVERIFY2(Q(verdict.Text).startsWith("Non ancora. " + RodWords(rod, base) + " "),
                     qPrintable(Q(verdict.Text)));
        }
        // Covers the neighbours on both sides, no answer at all, and the right digits followed by
        // one the base does not have, which must not be cut off and accepted. A wrong written
        // answer gets one fixed hint, with no rod named.
        for (const std::string& wrong :
             {NumberText(task.Target + 1, base), NumberText(task.Target - 1, base), std::string(),
              number + std::string(1, DigitFor(base))}) {
            const ExerciseVerdict verdict = CheckAnswer(task, wrong);
            QVERIFY(!verdict.Right);
            QCOMPARE(Q(verdict.Text), QStringLiteral("Non ancora: conta le palline di ogni asta."));
        }
    }
}

void TestExercises::words_data()
{
    QTest::addColumn<ExerciseKind>("kind");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("operand");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("right");

    const auto show = ExerciseKind::Show;
    QTest::newRow("show 102 in base 3")
        << show << 3 << 0 << 0 << 11 << "Mostra il numero 102 in base 3."
        << "Giusto! 102 in base 3 vale 11.";
    QTest::newRow("show 47 in base 10")
        << show << 10 << 0 << 0 << 47 << "Mostra il numero 47." << "Giusto! Il numero è 47.";
    QTest::newRow("show FF in base 16")
        << show << 16 << 0 << 0 << 255 << "Mostra il numero FF in base 16."
        << "Giusto! FF in base 16 vale 255.";
    // The same task as the first row but worded by value: 102 in base 3 is 9 + 0 + 2 = 11, and the
    // praise gives both forms.
    QTest::newRow("value 11 in base 3")
        << ExerciseKind::Value << 3 << 0 << 0 << 11 << "Mostra il valore 11 in base 3."
        << "Giusto! 102 in base 3 vale 11.";
    QTest::newRow("read in base 10")
        << ExerciseKind::Read << 10 << 305 << 0 << 305 << "Che numero è?"
        << "Giusto! Il numero è 305.";
    QTest::newRow("read in base 2")
        << ExerciseKind::Read << 2 << 5 << 0 << 5 << "Che numero è in base 2?"
        << "Giusto! 101 in base 2 vale 5.";
    QTest::newRow("add 5 in base 10")
        << ExerciseKind::Add << 10 << 38 << 5 << 43 << "Aggiungi 5." << "Giusto! Il numero è 43.";
    // The operand stays in decimal, 12 and not 1100, even though the exercise is in base 2.
    QTest::newRow("take 12 in base 2, K in decimal")
        << ExerciseKind::Take << 2 << 13 << 12 << 1 << "Togli 12 in base 2."
        << "Giusto! 1 in base 2 vale 1.";
}

void TestExercises::words()
{
    QFETCH(ExerciseKind, kind);
    QFETCH(int, base);
    QFETCH(int, start);
    QFETCH(int, operand);
    QFETCH(int, target);
    const ExerciseTask task{kind, base, 1, start, operand, target};
    QTEST(Q(TaskWords(task)), "words");
    // Only reading is checked in writing; the other kinds are judged by the abacus.
    QTEST(Q(kind == ExerciseKind::Read ? CheckAnswer(task, NumberText(target, base)).Text
                                       : CheckAbacus(task, StateOf(target, base)).Text),
          "right");
}

void TestExercises::wrongRod_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("abacus"); // hundreds,tens,units
    QTest::addColumn<QString>("text");

    // The rows pair one, several or no beads present with one, several or none needed, because the
    // Italian verb and noun change with each.
    QTest::newRow("base 10: 4 tens for 2")
        << 10 << 123 << "1,4,3" << "Non ancora. Sulle decine ci sono 4 palline, ne servono 2.";
    QTest::newRow("base 10: one ten for 2")
        << 10 << 123 << "1,1,3" << "Non ancora. Sulle decine c'è 1 pallina, ne servono 2.";
    QTest::newRow("base 10: no ten for 2")
        << 10 << 123 << "1,0,3" << "Non ancora. Sulle decine non ci sono palline, ne servono 2.";
    QTest::newRow("base 10: 2 tens for 1")
        << 10 << 113 << "1,2,3" << "Non ancora. Sulle decine ci sono 2 palline, ne serve 1.";
    QTest::newRow("base 10: 2 tens for none")
        << 10 << 103 << "1,2,3"
        << "Non ancora. Sulle decine ci sono 2 palline, non ne serve nessuna.";
    // Left and units rods are both wrong here, 2 for 1 and 4 for 3; only the left one is told.
    QTest::newRow("base 10: hundreds before units")
        << 10 << 123 << "2,2,4" << "Non ancora. Sulle centinaia ci sono 2 palline, ne serve 1.";
    QTest::newRow("base 10: units")
        << 10 << 7 << "0,0,9" << "Non ancora. Sulle unità ci sono 9 palline, ne servono 7.";
    QTest::newRow("base 3: middle rod")
        << 3 << 11 << "1,1,2"
        << "Non ancora. Sull'asta di mezzo c'è 1 pallina, non ne serve nessuna.";
    // 4095 is 15,15,15 in base 16, so the left rod holds one bead more than any digit stands for
    // and is still counted exactly.
    QTest::newRow("base 16: left rod past the table")
        << 16 << 4095 << "16,15,15"
        << "Non ancora. Sull'asta di sinistra ci sono 16 palline, ne servono 15.";
    QTest::newRow("base 2: right rod")
        << 2 << 5 << "1,0,0" << "Non ancora. Sull'asta di destra non ci sono palline, ne serve 1.";
}

void TestExercises::wrongRod()
{
    QFETCH(int, base);
    QFETCH(int, target);
    QFETCH(QString, abacus);
    const ExerciseTask task{ExerciseKind::Show, base, 1, 0, 0, target};
    const ExerciseVerdict verdict = CheckAbacus(task, Counts(abacus, base));
    QVERIFY(!verdict.Right);
    QTEST(Q(verdict.Text), "text");
}

// The rows lie on both sides of four stars in five: 4 of 5, 8 of 10 and 16 of 20 go up, while 3 of
// 5, 7 of 10 and 2 of 3 stay. Only a '*' earns a star, so "**-**m**-*" gives 7.
void TestExercises::round_data()
{
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("level"); // 0 automatic
    QTest::addColumn<QString>("answers");
    QTest::addColumn<int>("stars");
    QTest::addColumn<int>("nextLevel");

    QTest::newRow("4 of 5 at the first check: up") << 5 << 0 << "**-**" << 4 << 2;
    QTest::newRow("3 of 5: the same level") << 5 << 0 << "*-*m*" << 3 << 1;
    QTest::newRow("shown tasks earn no star") << 5 << 0 << "mmmmm" << 0 << 1;
    QTest::newRow("3 of 3: up") << 3 << 0 << "***" << 3 << 2;
    QTest::newRow("2 of 3: the same level") << 3 << 0 << "**-" << 2 << 1;
    QTest::newRow("8 of 10: up") << 10 << 0 << "**-*****-*" << 8 << 2;
    QTest::newRow("7 of 10: the same level") << 10 << 0 << "**-**m**-*" << 7 << 1;
    QTest::newRow("16 of 20: up") << 20 << 0 << "****-****-****-****-" << 16 << 2;
    QTest::newRow("a fixed level stays") << 5 << 3 << "*****" << 5 << 3;
}

void TestExercises::round()
{
    QFETCH(int, tasks);
    QFETCH(int, level);
    QFETCH(QString, answers);

    ExerciseSettings settings;
    settings.Tasks = tasks;
    settings.Level = level;
    ExerciseRound round(settings, 7, 29);
    // An automatic round begins at level 1 and keeps that level for all its tasks; the stars count
    // only once it is over.
    const int first = level == 0 ? 1 : level;
    for (int i = 0; i < tasks; ++i) {
        QCOMPARE(Q(round.ProgressText()),
                 QStringLiteral("Esercizio %1 di %2").arg(i + 1).arg(tasks));
        QCOMPARE(round.Task().Level, first);
        QVERIFY(!round.Done());
        Answer(round, answers.at(i).toLatin1());
        // A QVERIFY that fails inside Answer does not end this function, so without this the loop
        // would go on with a task in the wrong state.
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(int(round.Outcomes().size()), i + 1);
        // Answering the last task does not end the round; the Next after it does.
        QVERIFY(!round.Over());
        round.Next();
    }
    QVERIFY(round.Over());
    QTEST(round.Stars(), "stars");
    QCOMPARE(
        Q(round.EndText()),
        QStringLiteral("Hai finito: %1 su %2 al primo tentativo.").arg(round.Stars()).arg(tasks));
    QTEST(round.Level(), "nextLevel");

    // On a finished round, Next opens a new one at the level just earned, with the count and
    // outcomes started afresh.
    round.Next();
    QVERIFY(!round.Over());
    QCOMPARE(round.Number(), 1);
    QVERIFY(round.Outcomes().empty());
    QTEST(round.Task().Level, "nextLevel");
}

void TestExercises::levelStopsAtFive()
{
    ExerciseRound round(ExerciseSettings(), 10, 5);
    for (int r = 0; r < 6; ++r) {
        // Six perfect rounds run at levels 1, 2, 3, 4, 5 and 5.
        QCOMPARE(round.Task().Level, std::min(1 + r, 5));
        for (int i = 0; i < 5; ++i) {
            Answer(round, '*');
            round.Next();
        }
        // The fifth Next above only closed the round; this one starts the following round.
        round.Next();
    }
}

void TestExercises::showMe()
{
    ExerciseSettings settings;
    settings.Kinds = {ExerciseKind::Add};
    settings.Level = 4;
    ExerciseRound round(settings, 10, 3);
    // An addition has an operand of at least 1, so the untouched start is sure to be wrong.
    const AbacusState wrong = StateOf(round.Task().Start, 10);

    QVERIFY(!round.ShowMeOffered());
    QVERIFY(round.ShowMe().empty());
    round.Next(); // nothing while the task is not done
    QCOMPARE(round.Number(), 1);
    round.Check(wrong, "");
    QVERIFY(!round.ShowMeOffered());
    // Asking too early gives an empty plan and leaves the task open, which the line after the next
    // relies on.
    QVERIFY(round.ShowMe().empty());
    QVERIFY(!round.Done());
    round.Check(wrong, "");
    QCOMPARE(round.WrongChecks(), 2);
    QVERIFY(round.ShowMeOffered());

    const std::vector<ExerciseStep> plan = round.ShowMe();
    QCOMPARE(plan, ShowMePlan(round.Task()));
    // Handing out the plan finishes the task, and its outcome is recorded as Shown even though
    // nobody answered.
    QVERIFY(round.Done());
    QVERIFY(!round.ShowMeOffered());
    QCOMPARE(round.Outcomes(), std::vector{ExerciseRound::Outcome::Shown});
    // A done task may be checked again; it counts no more.
    QVERIFY(round.Check(StateOf(round.Task().Target, 10), "").Right);
    QCOMPARE(round.Outcomes().size(), std::size_t{1});
    round.Next();
    QCOMPARE(round.Number(), 2);
    QCOMPARE(round.WrongChecks(), 0);
}

void TestExercises::newBase()
{
    ExerciseSettings settings;
    settings.Level = 5;
    ExerciseRound round(settings, 10, 11);
    // Uses up one check first, so that the zero WrongChecks further down can only come from the
    // change of base.
    round.Check(AbacusState(), "x");
    round.NewBase(3);
    QCOMPARE(round.Task().Base, 3);
    // An unfinished task is replaced in the new base under the same number, with nothing recorded
    // for it.
    QCOMPARE(round.Number(), 1);
    QCOMPARE(round.WrongChecks(), 0);
    QVERIFY(round.Outcomes().empty());

    Answer(round, '*');
    round.NewBase(16);
    QCOMPARE(round.Task().Base, 16);
    // A finished task is not replaced: its star stays and the round moves on to task 2 in the new
    // base.
    QCOMPARE(round.Number(), 2);
    QVERIFY(!round.Done());
    QCOMPARE(round.Stars(), 1);
}

void TestExercises::kinds()
{
    ExerciseSettings settings;
    settings.Kinds = {ExerciseKind::Value, ExerciseKind::Take};
    // Base 10 must drop the value tasks and still find enough to ask; base 3 must give both kinds
    // within the 40 tasks.
    for (const int base : {10, 3}) {
        ExerciseRound round(settings, base, 1);
        QSet<int> seen;
        for (int i = 0; i < 40; ++i) {
            seen.insert(int(round.Task().Kind));
            Answer(round, '*');
            round.Next();
            // The second call matters only after a round's last task, where it opens the next
            // round; at other times the new task is not done yet and the call does nothing.
            round.Next();
        }
        const QSet<int> asked = base == 10
                                    ? QSet{int(ExerciseKind::Take)}
                                    : QSet{int(ExerciseKind::Value), int(ExerciseKind::Take)};
        QCOMPARE(seen, asked);
    }
    // With value as the only kind chosen, base 10 would have nothing left to ask, so showing a
    // number takes its place.
    settings.Kinds = {ExerciseKind::Value};
    QCOMPARE(ExerciseRound(settings, 10, 1).Task().Kind, ExerciseKind::Show);
}

void TestExercises::seed()
{
    ExerciseSettings settings;
    // The highest level in base 16 draws from the widest range of numbers, which makes two seeds
    // giving the same five tasks very unlikely.
    settings.Level = 5;
    const auto sequence = [&](std::uint32_t seed) {
        ExerciseRound round(settings, 16, seed);
        std::vector<ExerciseTask> tasks;
        for (int i = 0; i < 5; ++i) {
            // The task is kept before Next puts another in its place.
            tasks.push_back(round.Task());
            Answer(round, '*');
            round.Next();
        }
        return tasks;
    };
    QCOMPARE(sequence(42), sequence(42));
    QVERIFY(sequence(42) != sequence(43));
    QVERIFY(sequence(ExerciseRound::FreshSeed()) != sequence(ExerciseRound::FreshSeed()));
}

void TestExercises::settings_data()
{
    QTest::addColumn<QString>("file"); // key=value pairs, separated by |
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("hide");
    QTest::addColumn<bool>("sounds");

    // This order is also the one chosen kinds come back in, whatever order the file has.
    const QString all = "show,value,read,add,take";
    QTest::newRow("nothing: the defaults") << "" << all << 5 << 0 << false << true;
    QTest::newRow("every value") << "Kinds=read,take|Tasks=12|Level=3|HideNumbers=true|Sounds=false"
                                 << "read,take" << 12 << 3 << true << false;
    // Spaces and case are ignored and a repeated kind counts once; "Take , show,take" comes back
    // as show,take.
    QTest::newRow("spaces, case, repeats, order")
        << "Kinds= Take , show,take|Tasks= 20 |Level=5 |HideNumbers=TRUE|Sounds=0"
        << "show,take" << 20 << 5 << true << false;
    QTest::newRow("unknown kinds left out")
        << "Kinds=add,multiply,,SHOW" << "show,add" << 5 << 0 << false << true;
    QTest::newRow("no known kind: every kind")
        << "Kinds=multiply" << all << 5 << 0 << false << true;
    QTest::newRow("empty kinds: every kind") << "Kinds=" << all << 5 << 0 << false << true;
    // A number outside 3 to 20 is not moved to the nearest limit: 2 gives the default 5. Each
    // value falls back by itself, so the level and sounds beside it are kept.
    QTest::newRow("too few tasks, the rest kept")
        << "Tasks=2|Level=4|Sounds=false" << all << 5 << 4 << false << false;
    QTest::newRow("too many tasks") << "Tasks=21" << all << 5 << 0 << false << true;
    QTest::newRow("the fewest and most tasks") << "Tasks=3" << all << 3 << 0 << false << true;
    // The whole text must be a number: 7x is not read as 7, just as +7 in the next row is not.
    QTest::newRow("tasks garbled") << "Tasks=7x|HideNumbers=1" << all << 5 << 0 << true << true;
    QTest::newRow("tasks signed") << "Tasks=+7" << all << 5 << 0 << false << true;
    QTest::newRow("tasks empty") << "Tasks=" << all << 5 << 0 << false << true;
    // Too large for any integer type, so it must count as garbled and not wrap round to some
    // number in range.
    QTest::newRow("tasks huge") << "Tasks=99999999999999999999" << all << 5 << 0 << false << true;
    QTest::newRow("level too high") << "Level=6|Tasks=9" << all << 9 << 0 << false << true;
    QTest::newRow("level negative") << "Level=-1" << all << 5 << 0 << false << true;
    QTest::newRow("level garbled") << "Level=due" << all << 5 << 0 << false << true;
    // Each unknown word gives that setting's own default, false for hiding and true for sounds.
    QTest::newRow("booleans garbled")
        << "HideNumbers=yes|Sounds=maybe" << all << 5 << 0 << false << true;
    QTest::newRow("unknown keys ignored") << "Colour=red|Level=2" << all << 5 << 2 << false << true;
}

void TestExercises::settings()
{
    QFETCH(QString, file);
    ExerciseSettingsValues values;
    // Skipping empty parts makes the empty row a map with no keys at all, unlike "Kinds=", which
    // has the key with an empty value. Each pair needs its equals sign. Spaces are passed on
    // untouched, so trimming them is left to the parser.
    for (const QString& pair : file.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        values[pair.left(equals).toStdString()] = pair.mid(equals + 1).toStdString();
    }
    const ExerciseSettings settings = ParseExerciseSettings(values);
    QStringList kinds;
    for (const ExerciseKind kind : settings.Kinds) {
        kinds << Q(ExerciseKindName(kind));
    }
    QTEST(kinds.join(QLatin1Char(',')), "kinds");
    QTEST(settings.Tasks, "tasks");
    QTEST(settings.Level, "level");
    QTEST(settings.HideNumbers, "hide");
    QTEST(settings.Sounds, "sounds");
}

void TestExercises::settingsRoundTrip()
{
    ExerciseSettings settings;
    QCOMPARE(ParseExerciseSettings(ToValues(settings)), settings);
    // Every setting now differs from its default, so one that ToValues left out would come back as
    // the default and fail the comparison.
    settings.Kinds = {ExerciseKind::Read};
    settings.Tasks = 3;
    settings.Level = 5;
    settings.HideNumbers = true;
    settings.Sounds = false;
    QCOMPARE(ParseExerciseSettings(ToValues(settings)), settings);
    QCOMPARE(Q(ToValues(settings)["Kinds"]), QStringLiteral("read"));
}

// The model needs no application object or event loop, so none is created.
QTEST_APPLESS_MAIN(TestExercises)
#include "tst_exercises.moc"
