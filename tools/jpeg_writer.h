// A small baseline JPEG encoder that keeps colour at full resolution (4:4:4).
//
// Qt's own writer always stores colour at half resolution, so its 16x16-pixel colour blocks
// smear a coloured shape's tint onto white pixels up to 16 pixels away, and our pictures sit
// on a white panel. Here every 8x8 block is coded on its own: a block that is all white
// decodes as exactly white, so a drawing kept off the border blocks gets a pure white edge.

#pragma once

#include <QByteArray>

class QImage;

// Encodes image as a baseline JFIF file; quality follows the usual 1..100 scale.
QByteArray encodeJpeg(const QImage& image, int quality);

// True when every 8x8 block touching the image's edge is pure white, i.e. when encodeJpeg will
// give the picture an exactly white border.
bool borderBlocksWhite(const QImage& image);
