/*
 * Encodes RGBA pixels as a PNG in memory and can write the result to a file. EncodePng filters the
 * rows into one byte stream, Deflate compresses that stream through BitWriter, and Chunk frames
 * the pieces with their lengths and checksums. The two checksums cover different bytes: Adler-32
 * the filtered rows before compression, CRC-32 a chunk's type and body as stored. WritePng checks
 * the dimensions and buffer size before encoding; a direct caller of EncodePng has to supply width
 * * height * 4 bytes itself.
 */
#include "backend/sdl/Png.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace munch {

namespace {

// Holds the CRC-32 remainder of each byte value for the reflected polynomial, built on first use.
// Entry 128 shifts down to 1 in seven steps and the eighth makes it 0xEDB88320.
const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Returns the running register without the final inversion, so a result can be passed back in to
// continue; Chunk inverts it at the end.
std::uint32_t Crc(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0xFFFFFFFFu) {
    const auto& table = CrcTable();
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

// PNG and zlib store these numbers high byte first: 13 becomes 00 00 00 0D.
void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Deflate's bit order: values go in least significant bit first, Huffman codes most significant first.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void Bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1u);
    }
    void Code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1u);
    }
    // Pads a part-filled last byte with zero bits and adds nothing when no bits are pending. Bit
    // also calls it for full bytes, so calling it in mid-stream would break the bit sequence.
    void Flush() {
        if (used_ > 0) out_.push_back(current_);
        current_ = 0;
        used_ = 0;
    }

private:
    // Fills a byte from its lowest bit: the two block header calls in Deflate, Bits(1, 1) and
    // Bits(1, 2), leave 3 in current_.
    void Bit(std::uint32_t b) {
        current_ = static_cast<std::uint8_t>(current_ | (b << used_));
        if (++used_ == 8) Flush();
    }
    std::vector<std::uint8_t>& out_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

// Writes a symbol of the fixed literal/length alphabet: 0 to 255 are bytes, 256 ends the block and
// higher ones are match lengths. Code lengths vary by range, so 144 goes out as 0x190 in 9 bits
// and 256 as seven zeros.
void Literal(BitWriter& w, int v) {
    if (v < 144)
        w.Code(static_cast<std::uint32_t>(0x30 + v), 8);
    else if (v < 256)
        w.Code(static_cast<std::uint32_t>(0x190 + v - 144), 9);
    else if (v < 280)
        w.Code(static_cast<std::uint32_t>(v - 256), 7);
    else
        w.Code(static_cast<std::uint32_t>(0xC0 + v - 280), 8);
}

// The smallest length of each symbol from 257 on; the extra bits add the rest. Length 258 has a
// symbol of its own with no extra bits.
constexpr std::array<int, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistBase{1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistExtra{0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Needs a length of 3 to 258 and a distance of 1 to 32768. Length 20 with distance 100 becomes
// symbol 269 with extra value 1 in 2 bits, then distance code 13 with extra value 3 in 5 bits.
void Match(BitWriter& w, int length, int distance) {
    std::size_t l = 0;
    while (l + 1 < kLengthBase.size() && kLengthBase[l + 1] <= length) ++l;
    Literal(w, 257 + static_cast<int>(l));
    w.Bits(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
    std::size_t d = 0;
    while (d + 1 < kDistBase.size() && kDistBase[d + 1] <= distance) ++d;
    w.Code(static_cast<std::uint32_t>(d), 5);
    w.Bits(static_cast<std::uint32_t>(distance - kDistBase[d]), kDistExtra[d]);
}

// One fixed-code block with greedy matches found through hash chains: screenshots have long runs of
// sky and UI, which this shrinks several times over without an entropy coder of its own.
std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    BitWriter w(out);
    w.Bits(1, 1);  // final block
    w.Bits(1, 2);  // fixed Huffman codes
    constexpr int kWindow = 32768, kHashSize = 1 << 15, kMaxChain = 48, kMaxLength = 258;
    // head has the newest position for a hash; prev, indexed by position modulo the window, links
    // it to the one before. -1 ends a chain.
    std::vector<int> head(kHashSize, -1), prev(kWindow, -1);
    const int n = static_cast<int>(data.size());
    // Reads three bytes, so i + 2 must be below n. Different triples can share a hash, which is
    // why candidates are compared from their first byte.
    auto hash = [&](int i) {
        return static_cast<int>(((static_cast<std::uint32_t>(data[static_cast<std::size_t>(i)]) << 10) ^
                                 (static_cast<std::uint32_t>(data[static_cast<std::size_t>(i + 1)]) << 5) ^
                                 data[static_cast<std::size_t>(i + 2)]) &
                                (kHashSize - 1));
    };
    auto insert = [&](int i) {
        if (i + 2 >= n) return;
        const int h = hash(i);
        prev[static_cast<std::size_t>(i % kWindow)] = head[static_cast<std::size_t>(h)];
        head[static_cast<std::size_t>(h)] = i;
    };
    int i = 0;
    while (i < n) {
        int bestLength = 0, bestDistance = 0;
        if (i + 2 < n) {
            int candidate = head[static_cast<std::size_t>(hash(i))];
            // Capping the walk bounds the time spent on repetitive data, at the cost of perhaps
            // missing a longer, older match.
            for (int chain = 0; candidate >= 0 && chain < kMaxChain; ++chain) {
                const int distance = i - candidate;
                // Chains run from newer to older, so once one candidate is too far back the rest
                // are too.
                if (distance <= 0 || distance > kWindow - 1) break;
                int length = 0;
                const int limit = std::min(kMaxLength, n - i);
                // The match may run past i into the bytes it is itself producing: 100 equal bytes
                // become one literal and a match of length 99 at distance 1.
                while (length < limit && data[static_cast<std::size_t>(candidate + length)] ==
                                             data[static_cast<std::size_t>(i + length)])
                    ++length;
                // Strictly longer only, so among equal lengths the nearest wins, and short
                // distances take fewer extra bits.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                    if (length == limit) break;
                }
                const int next = prev[static_cast<std::size_t>(candidate % kWindow)];
                // Links must lead strictly backwards, which guarantees that the walk ends.
                if (next >= candidate) break;
                candidate = next;
            }
        }
        if (bestLength >= 3) {
            Match(w, bestLength, bestDistance);
            // Positions inside the match are entered too, so later matches can start in the middle
            // of it.
            for (int k = 0; k < bestLength; ++k) insert(i + k);
            i += bestLength;
        } else {
            Literal(w, data[static_cast<std::size_t>(i)]);
            insert(i);
            ++i;
        }
    }
    // The end-of-block symbol is written even for empty input; Flush must follow it to push out
    // the last bits.
    Literal(w, 256);
    w.Flush();
    return out;
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b, as decoders do. For 10,
// 20 and 12 the estimate is 18, so b is chosen.
std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& body) {
    // The length counts the body alone, while the CRC below starts at the type; start is taken
    // after the length for that reason.
    PutBE32(png, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    PutBE32(png, Crc(png.data() + start, png.size() - start) ^ 0xFFFFFFFFu);
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // Each row takes the filter that leaves the smallest residuals, the usual heuristic.
    std::vector<std::uint8_t> raw;
    raw.reserve((stride + 1) * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> best(stride), trial(stride);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rgba.data() + stride * static_cast<std::size_t>(y);
        const std::uint8_t* up = y > 0 ? row - stride : nullptr;
        // Negative means nothing is scored yet, so filter 0 is accepted first and best is filled
        // for every row.
        std::int64_t bestScore = -1;
        int bestFilter = 0;
        for (int filter = 0; filter < 5; ++filter) {
            std::int64_t score = 0;
            for (std::size_t x = 0; x < stride; ++x) {
                // Four bytes back is the same channel of the pixel to the left. Neighbours outside
                // the image count as zero, as decoders assume.
                const int a = x >= 4 ? row[x - 4] : 0;
                const int b = up ? up[x] : 0;
                const int c = (up && x >= 4) ? up[x - 4] : 0;
                int predicted = 0;
                switch (filter) {
                    case 1: predicted = a; break;
                    case 2: predicted = b; break;
                    case 3: predicted = (a + b) / 2; break;
                    case 4: predicted = Paeth(a, b, c); break;
                    default: break;
                }
                // Wraps modulo 256, which a decoder's addition undoes: 5 predicted as 10 gives
                // 251, scored below as a distance of 5 from zero.
                const auto value = static_cast<std::uint8_t>(row[x] - predicted);
                trial[x] = value;
                score += value < 128 ? value : 256 - value;
            }
            if (bestScore < 0 || score < bestScore) {
                bestScore = score;
                bestFilter = filter;
                // Swapping avoids a copy; the old contents of trial are overwritten by the next
                // filter.
                best.swap(trial);
            }
        }
        raw.push_back(static_cast<std::uint8_t>(bestFilter));
        raw.insert(raw.end(), best.begin(), best.end());
    }

    // The zlib header: deflate with a 32 KB window, matching kWindow.
    std::vector<std::uint8_t> z{0x78, 0x01};
    const std::vector<std::uint8_t> deflated = Deflate(raw);
    z.insert(z.end(), deflated.begin(), deflated.end());
    // Adler-32 over the filtered bytes. Reducing at each step keeps both sums within 16 bits,
    // ready to be packed: a lone byte 1 gives 0x00020002.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521u;
        b = (b + a) % 65521u;
    }
    PutBE32(z, (b << 16) | a);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBE32(header, static_cast<std::uint32_t>(width));
    PutBE32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error) {
    // The signs are tested before the casts, which would turn a negative size into a huge one. A
    // larger buffer is accepted and its tail ignored.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        error = "no pixels to write";
        return false;
    }
    const std::vector<std::uint8_t> png = EncodePng(width, height, rgba);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    const bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first in the condition so that the file is closed even after a short write; its
    // result matters because buffered bytes may only fail to reach the disk then.
    if (std::fclose(file) != 0 || !ok) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace munch
