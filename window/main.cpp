// Program start: the application object, the one main window, the loop.
#include "Unit1.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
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
    const int status = app.exec();
    Form1 = nullptr;
    return status;
}
