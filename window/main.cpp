// Program start: the application object, the one main window, the loop.
#include "Unit1.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char* argv[])
{
    int status = 0;
    {
        QApplication app(argc, argv);
        // The name of the launcher that starts Velbo, so that a desktop shows
        // this window under the launcher's name and icon.
        QGuiApplication::setDesktopFileName(QStringLiteral("org.velbo.Velbo"));
        // Rendered from packaging/org.velbo.Velbo.svg at build time, so that
        // the window has its icon even when the icon theme does not.
        QIcon icon;
        for (const int size : {48, 64, 128, 256}) {
            icon.addFile(QStringLiteral(":/icons/%1x%1/org.velbo.Velbo.png").arg(size));
        }
        QApplication::setWindowIcon(icon);
        TForm1 form;
        Form1 = &form;
        form.showMaximized();
        status = app.exec();
        Form1 = nullptr;
    }
    // Qt 6.4's PulseAudio engine closes its connection from a static
    // destructor without taking its own lock, racing the thread that serves
    // that connection; after many carries this aborts the program on its way
    // out. The window and the application are gone by now, so the static
    // destructors are skipped (after the leak check they would have run).
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}
