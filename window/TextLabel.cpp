#include "TextLabel.h"

#include "ControlLook.h"

#include <QEvent>

TextLabel::TextLabel(QWidget* parent) : QLabel(parent)
{
    ControlLook::KeepPointerMoves(this);
    ControlLook::FillWhite(this);
    setMargin(0);
    setIndent(0);
}

void TextLabel::setAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    // Until it is polished, a label in the making may not have its font
    // yet; it fits itself then.
    if (testAttribute(Qt::WA_WState_Polished)) {
        FitToText();
    }
}

void TextLabel::SetCaption(const QString& text)
{
    if (text == this->text()) {
        return;
    }
    setText(text);
    FitToText();
}

bool TextLabel::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    // The font is set after the designer's geometry, and a style may change
    // it when it polishes the label; fit again whenever it may have changed.
    if (event->type() == QEvent::Polish || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        FitToText();
    }
    return handled;
}

void TextLabel::FitToText()
{
    if (!autoSize_) {
        return;
    }
    const int width = fontMetrics().horizontalAdvance(text());
    QRect box = geometry();
    if (alignment() & Qt::AlignRight) {
        box.setLeft(box.right() + 1 - width);
    } else {
        box.setWidth(width);
    }
    setGeometry(box);
}
