// What assistive technology sees of an image control: a picture, or, for the
// base arrows, a button that can be pressed (the press does what a mouse
// press on the lit arrow does).
#pragma once

#include <QAccessibleWidget>

class ImageBox;

class ImageAccessible : public QAccessibleWidget
{
public:
    explicit ImageAccessible(ImageBox* image);

    // Creates the interface for ImageBox controls; for QAccessible::installFactory.
    static QAccessibleInterface* Factory(const QString& className, QObject* object);

    QAccessible::Role role() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    ImageBox* Image() const;
};
