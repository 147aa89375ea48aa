// Draws Velbo's pictures: the smiling face shown when a rod carries over, and the up/down
// arrows (plain and lit) beside each rod. Run with the output folder as the only argument:
//     make_pictures assets
//
// The pictures sit on a white panel and must meet it without a visible seam. They are written
// through libjpeg with colour kept at full resolution (4:4:4): Qt's own JPEG writer always
// halves the colour resolution, and its 16x16-pixel colour blocks would smear a shape's tint
// onto white pixels up to 16 pixels away. At 4:4:4 every 8x8 block is coded on its own, and a
// block that is all white decodes as exactly white; so each drawing stays clear of the
// outermost 8x8 blocks, and the picture gets an exactly white edge.
// Each picture is also drawn at two, four and eight times its size, as name@2x.jpg, @4x and @8x,
// for screens with that many device pixels to the layout's pixel once the window's zoom is
// counted in (400% on a screen of two device pixels a pixel asks for eight): the same drawing with
// every length multiplied, not an enlargement.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

const QColor ArrowBlue(40, 110, 220);
const QColor ArrowBlueEdge(15, 35, 90);
const QColor ArrowLit(250, 80, 30);
const QColor ArrowLitEdge(120, 30, 10);

QImage BlankImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The face is shown squeezed to about a sixth of its height, so every feature is drawn large,
// with thick dark outlines that survive the squeeze.
QImage DrawFace(int scale)
{
    QImage image = BlankImage(156 * scale, 207 * scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (scale != 1) {
        p.scale(scale, scale);
    }

    const QColor skin(255, 205, 160);
    const QColor skinEdge(150, 90, 50);
    const QColor hair(110, 60, 25);
    const QColor ink(40, 25, 20);
    const QPen edge(skinEdge, 4);

    // Hair first: a cap behind the head that also frames the cheeks.
    p.setPen(QPen(hair.darker(140), 4));
    p.setBrush(hair);
    p.drawEllipse(QRectF(14, 12, 128, 120));

    // Ears, then the face over them so only their outer halves show.
    p.setPen(edge);
    p.setBrush(skin);
    p.drawEllipse(QRectF(12, 92, 26, 38));
    p.drawEllipse(QRectF(118, 92, 26, 38));
    p.drawEllipse(QRectF(20, 40, 116, 152));

    // A fringe falling over the forehead, so the hair reads as hair rather than a hat. Only its
    // wavy lower edge is outlined; above, it merges into the rest of the hair.
    QPainterPath fringeEdge;
    fringeEdge.moveTo(24, 92);
    fringeEdge.cubicTo(30, 80, 42, 72, 52, 66);
    fringeEdge.cubicTo(66, 74, 84, 70, 92, 58);
    fringeEdge.cubicTo(100, 62, 118, 68, 132, 92);
    QPainterPath fringe = fringeEdge;
    fringe.cubicTo(132, 8, 24, 8, 24, 92);
    p.setPen(Qt::NoPen);
    p.setBrush(hair);
    p.drawPath(fringe);
    p.setPen(QPen(hair.darker(140), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(fringeEdge);

    // Rosy cheeks, drawn without outline so they stay soft.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 140, 130));
    p.drawEllipse(QRectF(30, 128, 26, 18));
    p.drawEllipse(QRectF(100, 128, 26, 18));

    // Eyes: tall dark ovals with a white glint, the glint keeps them lively when small.
    p.setBrush(ink);
    p.drawEllipse(QRectF(46, 92, 18, 26));
    p.drawEllipse(QRectF(92, 92, 18, 26));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(52, 96, 7, 8));
    p.drawEllipse(QRectF(98, 96, 7, 8));

    // Eyebrows lifted high, which makes the smile read as joy.
    p.setPen(QPen(hair.darker(130), 5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(42, 78, 26, 14), 30 * 16, 120 * 16);
    p.drawArc(QRectF(88, 78, 26, 14), 30 * 16, 120 * 16);

    // A small nose.
    p.setPen(QPen(skinEdge, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(70, 116, 16, 12), 200 * 16, 140 * 16);

    // The big open smile: a half-moon mouth with teeth along the top and a tongue below.
    QPainterPath mouth;
    mouth.moveTo(44, 140);
    mouth.cubicTo(52, 192, 104, 192, 112, 140);
    mouth.cubicTo(90, 148, 66, 148, 44, 140);
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(150, 25, 35));
    p.drawPath(mouth);
    p.save();
    p.setClipPath(mouth);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(40, 130, 76, 24));
    p.setBrush(QColor(240, 110, 120));
    p.drawEllipse(QRectF(60, 162, 36, 26));
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.drawPath(mouth);

    return image;
}

// One outline serves both directions: it is drawn pointing up in a unit box, then flipped.
// Width and height are the picture's size at scale 1.
QImage DrawArrow(int width, int height, bool up, const QColor& fill, const QColor& edge, int scale)
{
    QImage image = BlankImage(width * scale, height * scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const QPolygonF shape{{0.50, 0.00}, {1.00, 0.48}, {0.68, 0.48}, {0.68, 1.00},
                          {0.32, 1.00}, {0.32, 0.48}, {0.00, 0.48}};

    // The border blocks must stay white; half the outline lies outside the shape. (At twice
    // the size the margin doubles with the rest, and so clears the 8x8 blocks by more.)
    const qreal outline = 2.5; // at scale 1
    const qreal penWidth = outline * scale;
    const qreal margin = (8 + outline / 2 + 0.5) * scale;
    p.translate(margin, margin);
    p.scale(width * scale - 2 * margin, height * scale - 2 * margin);
    if (!up) {
        p.translate(0, 1);
        p.scale(1, -1);
    }

    // Round joins: a mitre at the sharp tip would poke far past the shape.
    QPen pen(edge, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setCosmetic(true); // keep the outline width in pixels despite the unit-box scaling
    p.setPen(pen);
    p.setBrush(fill);
    p.drawPolygon(shape);
    return image;
}

// True when every 8x8 block touching the image's edge is pure white, i.e. when the JPEG
// written by EncodeJpeg will have an exactly white border.
bool BorderBlocksWhite(const QImage& image)
{
    const int right = (image.width() - 1) / 8 * 8, bottom = (image.height() - 1) / 8 * 8;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool border = x < 8 || y < 8 || x >= right || y >= bottom;
            if (border && (image.pixel(x, y) & 0xffffff) != 0xffffff) {
                return false;
            }
        }
    }
    return true;
}

// Encodes image as a baseline JFIF file with every component at full resolution; quality
// follows libjpeg's usual 1..100 scale. A libjpeg error ends the program with libjpeg's own
// message, which is all a generator run by hand needs.
QByteArray EncodeJpeg(const QImage& image, int quality)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);

    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);

    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Huffman tables fitted to each picture rather than the standard's examples: smaller files,
    // same pixels.
    cinfo.optimize_coding = TRUE;
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
        // The finer luminance steps for colour too: a few bytes more on pictures this small,
        // and cleaner colour edges.
        cinfo.comp_info[c].quant_tbl_no = 0;
    }

    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);

    QByteArray jpeg(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return jpeg;
}

bool Save(const QImage& image, const QString& path)
{
    if (!BorderBlocksWhite(image)) {
        std::fprintf(stderr, "make_pictures: %s: drawing reaches the border\n", qPrintable(path));
        return false;
    }
    const QByteArray jpeg = EncodeJpeg(image, 92);
    // Read it back with Qt, as the program will, to catch a file it would not load.
    if (QImage::fromData(jpeg, "JPEG").size() != image.size()) {
        std::fprintf(stderr, "make_pictures: %s: does not decode\n", qPrintable(path));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
        std::fprintf(stderr, "make_pictures: %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Everything is drawn in memory, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "make_pictures: cannot create %s\n", argv[1]);
        return 1;
    }

    struct Picture
    {
        QString name;
        QImage image;
    };
    std::vector<Picture> pictures;
    for (const int scale : {1, 2, 4, 8}) {
        const QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
        pictures.push_back({"carry" + suffix, DrawFace(scale)});
        pictures.push_back(
            {"arrow_up" + suffix, DrawArrow(46, 63, true, ArrowBlue, ArrowBlueEdge, scale)});
        pictures.push_back(
            {"arrow_down" + suffix, DrawArrow(46, 63, false, ArrowBlue, ArrowBlueEdge, scale)});
        pictures.push_back(
            {"arrow_up_lit" + suffix, DrawArrow(53, 51, true, ArrowLit, ArrowLitEdge, scale)});
        pictures.push_back(
            {"arrow_down_lit" + suffix, DrawArrow(53, 51, false, ArrowLit, ArrowLitEdge, scale)});
    }
    bool ok = true;
    for (const Picture& picture : pictures) {
        ok = Save(picture.image, out.filePath(picture.name + ".jpg")) && ok;
    }
    return ok ? 0 : 1;
}
