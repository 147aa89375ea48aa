/*
 * Presents an ImageBox to assistive technology, asking pressable() on each call so that role and
 * actions follow it, and hands a press back as the control's accessiblePress signal.
 */
#include "ImageAccessible.h"

#include "ImageBox.h"

ImageAccessible::ImageAccessible(ImageBox* image) : QAccessibleWidget(image) {}

QAccessibleInterface* ImageAccessible::Factory(const QString& className, QObject* object)
{
    // Qt tries the names of an object's base classes too, so a subclass of ImageBox also matches;
    // the name is what makes the cast valid.
    if (className == QLatin1String("ImageBox") && object && object->isWidgetType()) {
        return new ImageAccessible(static_cast<ImageBox*>(object));
    }
    return nullptr;
}

ImageBox* ImageAccessible::Image() const
{
    return static_cast<ImageBox*>(widget());
}

QAccessible::Role ImageAccessible::role() const
{
    return Image()->pressable() ? QAccessible::Button : QAccessible::Graphic;
}

QStringList ImageAccessible::actionNames() const
{
    if (!Image()->pressable()) {
        return QAccessibleWidget::actionNames();
    }
    // Replaces the base class's list, yet doAction() still passes other names on to it.
    return {pressAction()};
}

void ImageAccessible::doAction(const QString& actionName)
{
    if (Image()->pressable() && actionName == pressAction()) {
        Q_EMIT Image()->accessiblePress();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}
