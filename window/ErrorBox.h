// How an error raised inside a handler reaches the user: a modal box with
// the stop icon, one OK button, the application title as caption and the
// error's text as the message.
#pragma once

#include <QString>

class QWidget;

namespace ErrorBox {

// The error's text with a full stop added, unless it is empty or already
// ends in a full stop or a character that sorts at or below it.
QString MessageText(const QString& errorText);

// The title derived from the executable's file name: without its folder,
// cut at its first ".", every character after the first in lower case.
QString ApplicationTitle(const QString& executablePath);

// Shows the box and waits for OK.
void Show(QWidget* parent, const QString& errorText);

} // namespace ErrorBox
