#include "Startup.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QPixmap>
#include <QTranslator>

void Startup::PrepareApplication(QApplication& app)
{
    // Every text of our own is Italian, so Qt's own texts (the scroll bars'
    // menu, for one) are too, whatever the locale. Without Debian's
    // qt6-translations-l10n they stay English.
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(QStringLiteral("qtbase_it"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qtTexts);
    }
    // The name of the launcher that starts Velbo, so that a desktop shows
    // this window under the launcher's name and with the icon theme's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velbo.Velbo"));
    // The window's own icon, for window managers that take it from the
    // window rather than from the launcher. Rendered at build time from
    // packaging/org.velbo.Velbo.svg; only the sizes a title bar or task bar
    // shows (the icon theme has the larger ones), as the X11 platform hands
    // every size it is given to the window manager when the window is made.
    // Read once each: QIcon::addFile reads a file to learn its size, then
    // again when the size is drawn.
    QIcon icon;
    for (const int size : {48, 64}) {
        icon.addPixmap(QPixmap(QStringLiteral(":/icons/%1x%1/org.velbo.Velbo.png").arg(size)));
    }
    QApplication::setWindowIcon(icon);
}
