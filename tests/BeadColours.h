// The beads' colours as a user sees them, for every test that reads the
// rods back: red units, blue tens, green hundreds. Written here rather than
// taken from the program, so that a wrong colour there is caught.
#pragma once

#include <QColor>

namespace BeadColours {

inline const QColor Units(255, 0, 0);
inline const QColor Tens(0, 0, 255);
inline const QColor Hundreds(0, 128, 0);

} // namespace BeadColours
