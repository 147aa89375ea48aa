/*
 * Encodes a QImage into the bytes of a baseline JPEG file held in memory, and tests whether a
 * picture's outer blocks are pure white. The encoder first writes the header segments, then cuts
 * the picture into 8x8 blocks, splits each into brightness and two colour parts, and passes these
 * through cosine transform, quantisation and Huffman coding. The same constant tables feed both
 * the headers and the coder, so a decoder rebuilds the codes used here. Headers and coded bits
 * share one byte array, so the headers must be complete before the first block, and the bits
 * flushed before the end marker.
 */
#include "jpeg_writer.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr double Pi = 3.14159265358979323846;

// The example tables of the JPEG standard (Annex K): luminance quantisation in natural order,
// and the luminance DC and AC Huffman codes as counts per code length followed by symbols.
// One set serves all three components; using the finer luminance steps for colour as well
// costs a few bytes on pictures this small and keeps colour edges clean.
constexpr std::array<int, 64> BaseQuant = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// The counts must add up to the number of symbols (here 1 + 5 + 6 = 12), since canonicalCode steps
// through the symbols by the counts alone.
constexpr std::array<uint8_t, 16> DcCounts = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr std::array<uint8_t, 12> DcSymbols = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::array<uint8_t, 16> AcCounts = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr std::array<uint8_t, 162> AcSymbols = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Natural-order index of each coefficient in the order the file stores them.
constexpr std::array<int, 64> ZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct HuffmanCode
{
    // Both arrays are indexed by symbol; a length of 0 marks a symbol without a code.
    std::array<uint16_t, 256> code{};
    std::array<uint8_t, 256> length{};
};

// Hands out codes in counting order: the next number within a length, doubled on moving to the
// next length, so no code is the start of another. With the DC tables, symbol 0 gets 00, symbols 1
// to 5 get 010 to 110, and symbol 6 gets 1110. A decoder repeats this from the counts and symbols
// in the file.
template <std::size_t N>
HuffmanCode canonicalCode(const std::array<uint8_t, 16>& counts,
                          const std::array<uint8_t, N>& symbols)
{
    HuffmanCode h;
    uint16_t code = 0;
    std::size_t k = 0;
    for (int len = 1; len <= 16; ++len, code <<= 1) {
        for (int i = 0; i < counts[len - 1]; ++i, ++code, ++k) {
            h.code[symbols[k]] = code;
            h.length[symbols[k]] = uint8_t(len);
        }
    }
    return h;
}

// Packs codes of varying length into bytes, highest bit first. Up to seven bits wait in byte_, so
// nothing else may append to the array between the first put and flush.
class BitWriter
{
public:
    explicit BitWriter(QByteArray& out) : out_(out) {}

    void put(uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = uint8_t(byte_ << 1 | (bits >> i & 1));
            if (++filled_ == 8) {
                out_.append(char(byte_));
                if (byte_ == 0xff) {
                    out_.append('\0'); // a literal 0xff would read as the start of a marker
                }
                byte_ = 0;
                filled_ = 0;
            }
        }
    }
    // The last byte is padded with one bits, as decoders expect.
    void flush()
    {
        // Padding goes through put, so a final byte that comes out as 0xff still gets its zero
        // byte. On a byte boundary nothing is written.
        while (filled_ != 0) {
            put(1, 1);
        }
    }

private:
    QByteArray& out_;
    uint8_t byte_ = 0;
    int filled_ = 0;
};

// Size category of a coefficient and its extra bits, as the entropy coding defines them.
int category(int v)
{
    // Counts the bits of the magnitude: 0 gives 0, 5 gives 3, -1023 gives 10.
    int n = 0;
    for (int a = std::abs(v); a != 0; a >>= 1) {
        ++n;
    }
    return n;
}
uint32_t extraBits(int v, int n)
{
    // Negative values are shifted so that their top bit is 0, which tells the sign: for n = 2, the
    // values -3, -2, 2, 3 become 00, 01, 10, 11.
    return uint32_t(v >= 0 ? v : v + (1 << n) - 1);
}

class BlockCoder
{
public:
    BlockCoder(int quality, QByteArray& out)
        : dc_(canonicalCode(DcCounts, DcSymbols)), ac_(canonicalCode(AcCounts, AcSymbols)),
          bits_(out)
    {
        // Quality must be at least 1, as it divides here. 50 keeps the base steps, 25 doubles
        // them, and 100 makes the scale 0, which the clamp turns into steps of 1. At 92 the scale
        // is 16, so a base step of 16 becomes (256 + 50) / 100 = 3. The upper limit of 255 lets
        // each step fit the single byte it has in the file.
        const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        for (int i = 0; i < 64; ++i) {
            quant_[i] = std::clamp((BaseQuant[i] * scale + 50) / 100, 1, 255);
        }
        for (int u = 0; u < 8; ++u) {
            for (int x = 0; x < 8; ++x) {
                // With these factors a flat block's first coefficient is 8 times its sample value,
                // the scale decoders expect.
                cos_[u][x] =
                    std::sqrt((u == 0 ? 1.0 : 2.0) / 8) * std::cos((2 * x + 1) * u * Pi / 16);
            }
        }
    }

    const std::array<int, 64>& quant() const { return quant_; }

    // Codes one 8x8 block of level-shifted samples; previousDc carries the component's DC.
    void code(const std::array<double, 64>& samples, int& previousDc)
    {
        // The transform runs along the rows, then down the columns, which takes far fewer
        // multiplications than a direct double sum. The array must start at zero because the loop
        // adds into it.
        std::array<double, 64> rows{};
        for (int y = 0; y < 8; ++y) {
            for (int u = 0; u < 8; ++u) {
                for (int x = 0; x < 8; ++x) {
                    rows[y * 8 + u] += cos_[u][x] * samples[y * 8 + x];
                }
            }
        }
        std::array<int, 64> q{};
        for (int i = 0; i < 64; ++i) {
            // q is filled in file order, so the zero runs below can be counted straight along it.
            const int v = ZigZag[i] / 8, u = ZigZag[i] % 8;
            double sum = 0;
            for (int y = 0; y < 8; ++y) {
                sum += cos_[v][y] * rows[y * 8 + u];
            }
            // Baseline files carry coefficients of at most 10 bits.
            q[i] = std::clamp(int(std::lround(sum / quant_[ZigZag[i]])), -1023, 1023);
        }

        // Two values within ±1023 differ by at most 2046, which is category 11, the last one in
        // DcSymbols.
        const int diff = q[0] - previousDc;
        previousDc = q[0];
        const int n = category(diff);
        bits_.put(dc_.code[n], dc_.length[n]);
        bits_.put(extraBits(diff, n), n);

        int run = 0;
        for (int i = 1; i < 64; ++i) {
            if (q[i] == 0) {
                ++run;
                continue;
            }
            for (; run > 15; run -= 16) {
                bits_.put(ac_.code[0xf0], ac_.length[0xf0]); // sixteen zeros
            }
            const int m = category(q[i]);
            // The high half holds the zeros skipped, the low half the size. Twenty zeros and then
            // a 5 give one 0xf0, then 0x43 and the bits 101. The run is at most 15 and the size at
            // most 10 here, so the symbol has a code.
            const int symbol = run << 4 | m;
            bits_.put(ac_.code[symbol], ac_.length[symbol]);
            bits_.put(extraBits(q[i], m), m);
            run = 0;
        }
        // A block whose last coefficient is not zero needs no end code, as the decoder has then
        // counted all 64.
        if (run > 0) {
            bits_.put(ac_.code[0x00], ac_.length[0x00]); // the rest of the block is zero
        }
    }

    void flush() { bits_.flush(); }

private:
    HuffmanCode dc_;
    HuffmanCode ac_;
    BitWriter bits_;
    std::array<int, 64> quant_{};
    double cos_[8][8]{};
};

void appendSegment(QByteArray& out, uint8_t marker, const QByteArray& payload)
{
    // The stored length includes its own two bytes but not the marker.
    const int length = int(payload.size()) + 2;
    out.append(char(0xff)).append(char(marker));
    out.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values) {
        b.append(char(v));
    }
    return b;
}

} // namespace

// Width and height must each be between 1 and 65535, since the frame header stores them in two
// bytes.
QByteArray encodeJpeg(const QImage& source, int quality)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    QByteArray out = bytes({0xff, 0xd8});
    appendSegment(out, 0xe0, QByteArray("JFIF", 5) + bytes({1, 1, 0, 0, 1, 0, 1, 0, 0}));

    // The coder keeps a reference to out but writes nothing until the first block, so the segments
    // below can still be appended directly.
    BlockCoder coder(quality, out);
    QByteArray dqt = bytes({0x00});
    for (int i : ZigZag) {
        dqt.append(char(coder.quant()[i]));
    }
    appendSegment(out, 0xdb, dqt);
    // Height comes before width. Each component's 0x11 means one block per unit in both
    // directions, which keeps colour at full resolution, and the 0 after it selects the one
    // quantisation table.
    appendSegment(
        out, 0xc0,
        bytes({8, h >> 8, h & 0xff, w >> 8, w & 0xff, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0}));
    QByteArray dht = bytes({0x00});
    dht.append(reinterpret_cast<const char*>(DcCounts.data()), 16);
    dht.append(reinterpret_cast<const char*>(DcSymbols.data()), DcSymbols.size());
    // 0x10 marks the table that follows as AC table 0; the 0x00 above marked DC table 0.
    dht.append(char(0x10));
    dht.append(reinterpret_cast<const char*>(AcCounts.data()), 16);
    dht.append(reinterpret_cast<const char*>(AcSymbols.data()), AcSymbols.size());
    appendSegment(out, 0xc4, dht);
    appendSegment(out, 0xda, bytes({3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0}));

    // Each component predicts from its own previous block, starting from 0 as the decoder does.
    std::array<int, 3> previousDc{};
    std::array<std::array<double, 64>, 3> blocks{};
    for (int by = 0; by < h; by += 8) {
        for (int bx = 0; bx < w; bx += 8) {
            for (int i = 0; i < 64; ++i) {
                // Blocks cut off by the edge repeat its last row and column, not a dark fill.
                const QRgb c =
                    image.pixel(std::min(bx + i % 8, w - 1), std::min(by + i / 8, h - 1));
                const double r = qRed(c), g = qGreen(c), b = qBlue(c);
                blocks[0][i] = 0.299 * r + 0.587 * g + 0.114 * b - 128;
                // The usual +128 offset for colour and the level shift of -128 cancel out, so
                // greys and white give 0.
                blocks[1][i] = -0.168736 * r - 0.331264 * g + 0.5 * b;
                blocks[2][i] = 0.5 * r - 0.418688 * g - 0.081312 * b;
            }
            // The three blocks must follow in the order the scan header lists the components.
            for (int c = 0; c < 3; ++c) {
                coder.code(blocks[c], previousDc[c]);
            }
        }
    }
    coder.flush();
    return out.append(bytes({0xff, 0xd9}));
}

bool borderBlocksWhite(const QImage& image)
{
    // Start of the last block column and row, full or cut off: width 46 gives 45 / 8 * 8 = 40, and
    // so does 48.
    const int right = (image.width() - 1) / 8 * 8, bottom = (image.height() - 1) / 8 * 8;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool border = x < 8 || y < 8 || x >= right || y >= bottom;
            // The mask ignores alpha, so just the colour has to be white.
            if (border && (image.pixel(x, y) & 0xffffff) != 0xffffff) {
                return false;
            }
        }
    }
    return true;
}
