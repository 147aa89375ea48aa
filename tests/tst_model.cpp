// The counting model: the worked values, the overflow mark and 32-bit
// wrap-around of the decimal value; taking a bead back, with borrowing; the
// rods with their counts and colours; the bead buttons' guards.
#include "BeadGuards.h"
#include "Borrowing.h"
#include "NumberRules.h"
#include "Rods.h"

#include <QTest>

#include <climits>
#include <utility>

// Checks the counting functions on plain AbacusState values, with no window involved. Most tests
// are a pair: a _data slot fills a table, and the slot of the same name runs once per row,
// building a state from the row and comparing what the functions return or change. Rows write
// counts with the hundreds first, while AbacusState lists the units first, so each test has to map
// between the two orders. Rods travel through the tables as ints, which relies on the Rod values
// being 0, 1 and 2 from the units up.
class TestModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newStateIsEmpty();
    // Qt Test finds a table by name: rules_data() runs before rules(), so the two names must
    // change together. A new test must also be a private slot or it is not run.
    void rules_data();
    void rules();
    void powerOf_data();
    void powerOf();
    void takeBead_data();
    void takeBead();
    void rods_data();
    void rods();
    void rodsFrom_data();
    void rodsFrom();
    void guards_data();
    void guards();
};

void TestModel::newStateIsEmpty()
{
    const AbacusState state;
    QCOMPARE(state.Base, 10);
    QCOMPARE(QString::fromStdString(NumberInBase(state)), QStringLiteral("000"));
    QCOMPARE(DecimalValue(state), 0);
    QVERIFY(!IsFull(state));
}

void TestModel::rules_data()
{
    QTest::addColumn<int>("hundreds");
    QTest::addColumn<int>("tens");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("full");

    QTest::newRow("base 10: 123") << 1 << 2 << 3 << 10 << "123" << 123 << false;
    QTest::newRow("base 10: 999 is full") << 9 << 9 << 9 << 10 << "999" << 999 << true;
    QTest::newRow("base 2: 101") << 1 << 0 << 1 << 2 << "101" << 5 << false;
    QTest::newRow("base 2: one bead each is full") << 1 << 1 << 1 << 2 << "111" << 7 << true;
    QTest::newRow("base 16: FFF") << 15 << 15 << 15 << 16 << "FFF" << 4095 << true;
    // Fullness is judged rod by rod against the top count, base - 1, not by the value. Here the
    // top is 2: the units' 9 is past it, but the tens and hundreds hold 0, so the state is not
    // full.
    QTest::newRow("base lowered below the units: 009 in base 3")
        << 0 << 0 << 9 << 3 << "009" << 9 << false;
    // Counts above the top still weigh their place: 3 * 9 + 2 * 3 + 9 = 42. Each count is at least
    // 2, so this one is full.
    QTest::newRow("base lowered, every count above the top")
        << 3 << 2 << 9 << 3 << "329" << 42 << true;
    QTest::newRow("hundreds carried past the top: A00")
        << 10 << 0 << 0 << 10 << "A00" << 1000 << false;
    QTest::newRow("one count short of full") << 9 << 8 << 9 << 10 << "989" << 989 << false;
    // Digits run from 0 to F, so a count of 16 or more shows as one "*", while the value still
    // uses the real count: 16 * 256 = 4096.
    QTest::newRow("hundreds 16 has no digit") << 16 << 0 << 0 << 16 << "*00" << 4096 << false;
    QTest::newRow("every count past the table") << 20 << 17 << 16 << 16 << "***" << 5408 << true;
    // 256 * 8388608 = 2^31 wraps to INT_MIN; one more unit gives INT_MIN + 1.
    QTest::newRow("value wraps at 32 bits")
        << 8388608 << 0 << 1 << 16 << "*01" << INT_MIN + 1 << false;
    // 16777216 * 256 is exactly 2^32, which wraps to 0 and leaves just the 7 units.
    QTest::newRow("value wraps past 2^32") << 16777216 << 0 << 7 << 16 << "*07" << 7 << false;
}

void TestModel::rules()
{
    QFETCH(int, hundreds);
    QFETCH(int, tens);
    QFETCH(int, units);
    QFETCH(int, base);

    AbacusState state;
    state.HundredsCount = hundreds;
    state.TensCount = tens;
    state.UnitsCount = units;
    state.Base = base;

    const std::string text = NumberInBase(state);
    // One character per rod whatever the counts, so a count of 10 or more must not spill into a
    // second character.
    QCOMPARE(text.size(), std::size_t{3});
    QTEST(QString::fromStdString(text), "text");
    // QTEST fetches the column by the type of its first argument, so the value is cast to the int
    // that the column was declared with.
    QTEST(int(DecimalValue(state)), "value");
    QTEST(IsFull(state), "full");
}

void TestModel::powerOf_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<int>("power");

    QTest::newRow("2^0") << 2 << 0 << 1;
    QTest::newRow("16^0") << 16 << 0 << 1;
    QTest::newRow("10^1") << 10 << 1 << 10;
    QTest::newRow("16^2") << 16 << 2 << 256;
    QTest::newRow("3^2") << 3 << 2 << 9;
    QTest::newRow("65536^2 wraps to 0") << 65536 << 2 << 0;
    // 46341 is the smallest int whose square passes INT_MAX: 2147488281 - 2^32 = -2147479015.
    QTest::newRow("46341^2 wraps negative") << 46341 << 2 << -2147479015;
}

void TestModel::powerOf()
{
    QFETCH(int, base);
    QFETCH(int, exponent);
    QTEST(int(PowerOf(base, exponent)), "power");
}

void TestModel::takeBead_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("before"); // hundreds,tens,units
    QTest::addColumn<int>("rod");        // 0 units, 1 tens, 2 hundreds
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("giver"); // the rod that gave the bead, -1 none

    const int units = int(Rod::Units);
    const int tens = int(Rod::Tens);
    const int hundreds = int(Rod::Hundreds);
    QTest::newRow("base 10: 123, a unit") << 10 << "1,2,3" << units << "1,2,2" << units;
    QTest::newRow("base 10: 123, a ten") << 10 << "1,2,3" << tens << "1,1,3" << tens;
    QTest::newRow("base 10: 123, a hundred") << 10 << "1,2,3" << hundreds << "0,2,3" << hundreds;
    QTest::newRow("base 10: 010 - 1 = 009") << 10 << "0,1,0" << units << "0,0,9" << tens;
    // The hundreds give their bead and each rod below them, down to the one asked, is left at the
    // top count: 100 = 0 * 100 + 9 * 10 + 9 + 1.
    QTest::newRow("base 10: 100 - 1 = 099") << 10 << "1,0,0" << units << "0,9,9" << hundreds;
    QTest::newRow("base 10: 100 - 10 = 090") << 10 << "1,0,0" << tens << "0,9,0" << hundreds;
    // The nearest rod to the left that holds a bead gives it, so the hundreds keep their 3.
    QTest::newRow("base 10: 310, the units borrow from the tens")
        << 10 << "3,1,0" << units << "3,0,9" << tens;
    QTest::newRow("base 10: 000 stays") << 10 << "0,0,0" << units << "0,0,0" << -1;
    // Borrowing looks only leftwards: the 3 units cannot serve the tens, and the state stays as it
    // was.
    QTest::newRow("base 10: 003, nothing left of the tens")
        << 10 << "0,0,3" << tens << "0,0,3" << -1;
    QTest::newRow("base 10: 033, nothing left of the hundreds")
        << 10 << "0,3,3" << hundreds << "0,3,3" << -1;
    QTest::newRow("base 2: 100 - 1 = 011") << 2 << "1,0,0" << units << "0,1,1" << hundreds;
    QTest::newRow("base 2: 010 - 1 = 001") << 2 << "0,1,0" << units << "0,0,1" << tens;
    QTest::newRow("base 2: 001 - 1 = 000") << 2 << "0,0,1" << units << "0,0,0" << units;
    // A count above the top goes down by one and is not cut to base - 1.
    QTest::newRow("base 2: units 9 above the top drop by one")
        << 2 << "0,0,9" << units << "0,0,8" << units;
    QTest::newRow("base 16: 100 - 1 = 0FF") << 16 << "1,0,0" << units << "0,15,15" << hundreds;
    QTest::newRow("base 16: hundreds 20 past the table, borrowed from")
        << 16 << "20,0,0" << tens << "19,15,0" << hundreds;
    // The giver also just loses one, 7 to 6, and the units get the top count 2: 7 * 3 - 1 = 20 = 6
    // * 3 + 2.
    QTest::newRow("base 3: tens 7 above the top give one")
        << 3 << "0,7,0" << units << "0,6,2" << tens;
}

void TestModel::takeBead()
{
    QFETCH(int, base);
    QFETCH(QString, before);
    QFETCH(int, rod);

    // Each row must hold three numbers: a missing field would be read past the end of the list,
    // and toInt() turns text that is no number into 0.
    const QStringList counts = before.split(QLatin1Char(','));
    AbacusState state;
    state.Base = base;
    state.HundredsCount = counts[0].toInt();
    state.TensCount = counts[1].toInt();
    state.UnitsCount = counts[2].toInt();
    // TakeBead changes the state in place, so the copy has to be made first.
    const AbacusState was = state;

    const std::optional<Rod> giver = TakeBead(state, Rod(rod));
    QTEST(giver ? int(*giver) : -1, "giver");
    QTEST(QStringLiteral("%1,%2,%3")
              .arg(state.HundredsCount)
              .arg(state.TensCount)
              .arg(state.UnitsCount),
          "after");
    QCOMPARE(state.Base, base);
    // Nothing given, nothing changed; a bead given, the value one place less.
    if (!giver) {
        QVERIFY(state == was);
    } else {
        // The drop is one unit of the rod asked, not of the giver: 100 to 099 is a drop of 10^0 =
        // 1 although the hundreds gave.
        QCOMPARE(DecimalValue(was) - DecimalValue(state), PowerOf(base, rod));
    }
}

void TestModel::rods_data()
{
    QTest::addColumn<int>("rod");
    QTest::addColumn<int>("count"); // in a state holding 1 hundred, 2 tens, 3 units
    QTest::addColumn<QString>("colour");

    QTest::newRow("units, red") << int(Rod::Units) << 3 << "255,0,0";
    QTest::newRow("tens, blue") << int(Rod::Tens) << 2 << "0,0,255";
    QTest::newRow("hundreds, green") << int(Rod::Hundreds) << 1 << "0,128,0";
}

void TestModel::rods()
{
    QFETCH(int, rod);
    QFETCH(int, count);

    // In order from the units, each in the place of its value.
    QCOMPARE(int(RodsInOrder[std::size_t(rod)]), rod);
    // Members are in the order units, tens, hundreds, base, so this is 123 in base 10.
    AbacusState state{3, 2, 1, 10};
    // as_const picks the read-only CountOf; the next line writes through the reference that the
    // other one returns.
    QCOMPARE(CountOf(std::as_const(state), Rod(rod)), count);
    CountOf(state, Rod(rod)) = 7;
    QCOMPARE(CountOf(std::as_const(state), Rod(rod)), 7);
    // The counts add up to 6 at first, so the sum shows the write left the other rods alone: for
    // the tens, 3 + 7 + 1 = 6 - 2 + 7.
    QCOMPARE(state.UnitsCount + state.TensCount + state.HundredsCount, 6 - count + 7);
    const Rgb colour = BeadColour(Rod(rod));
    QTEST(QStringLiteral("%1,%2,%3").arg(colour.red).arg(colour.green).arg(colour.blue), "colour");
}

void TestModel::rodsFrom_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("rods"); // 0 units, 1 tens, 2 hundreds

    const int units = int(Rod::Units);
    const int tens = int(Rod::Tens);
    const int hundreds = int(Rod::Hundreds);
    QTest::newRow("all three") << units << hundreds << "0 1 2";
    QTest::newRow("the units and the tens") << units << tens << "0 1";
    QTest::newRow("the tens alone") << tens << tens << "1";
    QTest::newRow("the tens leftwards") << tens << hundreds << "1 2";
    // A first rod left of the last gives an empty range, not a reversed one.
    QTest::newRow("rightwards is none") << hundreds << units << "";
}

void TestModel::rodsFrom()
{
    QFETCH(int, first);
    QFETCH(int, last);

    QStringList rods;
    for (Rod rod : RodsFrom(Rod(first), Rod(last))) {
        rods << QString::number(int(rod));
    }
    QTEST(rods.join(QLatin1Char(' ')), "rods");
}

void TestModel::guards_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("counts"); // hundreds,tens,units
    QTest::addColumn<QString>("held");   // the buttons whose guard holds

    QTest::newRow("base 10: 000") << 10 << "0,0,0" << "";
    QTest::newRow("base 10: 099") << 10 << "0,9,9" << "";
    QTest::newRow("base 10: 800") << 10 << "8,0,0" << "";
    QTest::newRow("base 10: 900") << 10 << "9,0,0" << "h";
    // A button's guard holds when its own rod and every rod to its left are at the top or above.
    // With 909 the tens break the chain, so "u" is not held although the units are at 9.
    QTest::newRow("base 10: 909") << 10 << "9,0,9" << "h";
    QTest::newRow("base 10: 990") << 10 << "9,9,0" << "da h";
    QTest::newRow("base 10: 999") << 10 << "9,9,9" << "u da h";
    QTest::newRow("base 10: A90, hundreds carried past the top") << 10 << "10,9,0" << "da h";
    QTest::newRow("base 2: 011") << 2 << "0,1,1" << "";
    QTest::newRow("base 2: 100") << 2 << "1,0,0" << "h";
    QTest::newRow("base 2: 110") << 2 << "1,1,0" << "da h";
    QTest::newRow("base 2: 111") << 2 << "1,1,1" << "u da h";
    QTest::newRow("base 16: EFF") << 16 << "14,15,15" << "";
    QTest::newRow("base 16: FEF") << 16 << "15,14,15" << "h";
    QTest::newRow("base 16: FFF") << 16 << "15,15,15" << "u da h";
    QTest::newRow("base lowered to 3: 009") << 3 << "0,0,9" << "";
    QTest::newRow("base lowered to 3: 329") << 3 << "3,2,9" << "u da h";
}

void TestModel::guards()
{
    QFETCH(int, base);
    QFETCH(QString, counts);

    const QStringList c = counts.split(QLatin1Char(','));
    // The row's order is reversed here, since the units come first in the state.
    const AbacusState state{c[2].toInt(), c[1].toInt(), c[0].toInt(), base};
    QStringList held;
    const char* names[] = {"u", "da", "h"};
    // Names are collected from the units up, so a row must list its held buttons in the order "u
    // da h".
    for (Rod button : RodsInOrder) {
        if (GuardHolds(state, button)) {
            held << QString::fromLatin1(names[int(button)]);
        }
    }
    QTEST(held.join(QLatin1Char(' ')), "held");
}

// This main creates no application object, so tests added here cannot use widgets or an event
// loop.
QTEST_APPLESS_MAIN(TestModel)
#include "tst_model.moc"
