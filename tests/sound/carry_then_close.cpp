// The window as the program starts it, driven from its standard input for the
// closing test of the playback suite: "carry" makes one carry with real
// clicks (and RESET, so that "u" is free again at once); "press" and
// "release" make the same carry in two steps, the press of "u" held until
// the release; "close" closes the window as a user does. The program then ends as Velbo's own
// main() does, and a static object reports that the static destructors ran.
#include "PlaceButton.h"
#include "Unit1.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

struct LastWords
{
    ~LastWords()
    {
        std::fputs("static destructors ran\n", stdout);
        std::fflush(stdout);
    }
} lastWords;

void say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TForm1 form;
    Form1 = &form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 2;
    auto* u = form.findChild<PlaceButton*>(QStringLiteral("Button1"));
    auto* reset = form.findChild<PlaceButton*>(QStringLiteral("Button4"));
    if (u == nullptr || reset == nullptr)
        return 2;
    std::printf("ready %d\n", int(getpid()));
    std::fflush(stdout);

    std::string line;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &form, [&] {
        char c = 0;
        if (read(STDIN_FILENO, &c, 1) != 1) {
            input.setEnabled(false);
            return;
        }
        if (c != '\n') {
            line += c;
            return;
        }
        const auto released = [&] {
            const bool carried = form.Abacus.UnitsCount == 0 && form.Abacus.TensCount == 1;
            QTest::mouseClick(reset, Qt::LeftButton);
            say(carried ? "carried" : "no carry");
        };
        if (line == "carry") {
            form.Abacus.UnitsCount = form.Abacus.Base - 1;
            QTest::mouseClick(u, Qt::LeftButton);
            released();
        } else if (line == "press") {
            form.Abacus.UnitsCount = form.Abacus.Base - 1;
            QTest::mousePress(u, Qt::LeftButton);
            say(u->isDown() && form.Abacus.TensCount == 0 ? "pressed" : "press did not hold");
        } else if (line == "release") {
            QTest::mouseRelease(u, Qt::LeftButton);
            released();
        } else if (line == "close") {
            // On the clock that every process of the machine shares.
            std::printf(
                "closing at %lld ns\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count()));
            std::fflush(stdout);
            form.close();
        }
        line.clear();
    });
    const int status = app.exec();
    Form1 = nullptr;
    return status;
}
