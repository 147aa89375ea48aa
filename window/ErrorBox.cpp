#include "ErrorBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

namespace ErrorBox {

QString MessageText(const QString& errorText)
{
    // The empty test must come first, as back() needs a character. "Failed!" stays as it is, since
    // "!" sorts below the full stop.
    if (errorText.isEmpty() || errorText.back() <= QLatin1Char('.')) {
        return errorText;
    }
    return errorText + QLatin1Char('.');
}

QString ApplicationTitle(const QString& executablePath)
{
    const QString name = QFileInfo(executablePath).fileName();
    // Without a dot indexOf() gives -1, for which left() returns the whole name.
    const QString stem = name.left(name.indexOf(QLatin1Char('.')));
    if (stem.isEmpty()) {
        return stem;
    }
    return stem.left(1) + stem.mid(1).toLower();
}

void Show(QWidget* parent, const QString& errorText)
{
    QMessageBox box(QMessageBox::Critical,
                    ApplicationTitle(QCoreApplication::applicationFilePath()),
                    MessageText(errorText), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    const bool wasActive = parent != nullptr && parent->isActiveWindow();
    box.exec();
    // A box answered before the window system made it active leaves no
    // window active where no window manager hands the focus back.
    if (wasActive) {
        parent->activateWindow();
    }
}

} // namespace ErrorBox
