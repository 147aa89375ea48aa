// The touch screen of the tests that touch the window: Qt's test device,
// made once and kept for the whole run, as a real screen is one device.
#pragma once

#include <QPointingDevice>
#include <QTest>

inline QPointingDevice* TouchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}
