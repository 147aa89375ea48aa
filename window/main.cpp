// Program start: the application object, the one main window, the loop.
#include "Unit1.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Every text of our own is Italian, so Qt's own texts (the scroll bars'
    // menu, for one) are too, whatever the locale. Without Debian's
    // qt6-translations-l10n they stay English.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_it"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTexts);
    }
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
