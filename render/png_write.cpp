#include "png_write.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "error.h"

namespace qtp::render {

namespace {

void put32(std::string &s, uint32_t v) {
    s += char(v >> 24);
    s += char(v >> 16);
    s += char(v >> 8);
    s += char(v);
}

void chunk(std::string &file, const char *type, const char *data, size_t size) {
    put32(file, uint32_t(size));
    const size_t at = file.size();
    file.append(type, 4);
    file.append(data, size);
    put32(file, uint32_t(::crc32(0, reinterpret_cast<const Bytef *>(file.data() + at), uInt(size + 4))));
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One row as the file stores it: a filter byte, then the filtered bytes.
// Each of the five filters is tried and the one whose bytes, read as signed,
// sum smallest in magnitude is kept: the usual heuristic, as libpng's.
void filterRow(const uint8_t *row, const uint8_t *above, size_t bytes, size_t bpp, bool tryAll, uint8_t *out,
               std::vector<uint8_t> &scratch) {
    if (!tryAll) {
        out[0] = 0;
        std::memcpy(out + 1, row, bytes);
        return;
    }
    scratch.resize(5 * bytes);
    uint64_t best = UINT64_MAX;
    int chosen = 0;
    for (int f = 0; f < 5; ++f) {
        uint8_t *t = scratch.data() + f * bytes;
        uint64_t sum = 0;
        for (size_t i = 0; i < bytes; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0, b = above ? above[i] : 0,
                      c = i >= bpp && above ? above[i - bpp] : 0;
            int predicted = 0;
            switch (f) {
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = paeth(a, b, c); break;
            default: break;
            }
            t[i] = uint8_t(row[i] - predicted);
            sum += t[i] < 128 ? t[i] : 256 - t[i];
        }
        if (sum < best) {
            best = sum;
            chosen = f;
        }
    }
    out[0] = uint8_t(chosen);
    std::memcpy(out + 1, scratch.data() + chosen * bytes, bytes);
}

struct Band {
    uint32_t first, end;  // rows
    std::string deflated;
    uLong adler = 1;
    size_t length = 0;  // filtered bytes
};

// Filters rows [first, end) and deflates them as one piece of the stream:
// with the filtered rows before it as the dictionary, so that the bands
// compress nearly as one stream would, and ending on a byte boundary (a sync
// flush) unless it is the last.
void deflateBand(Band &band, const uint32_t *words, uint32_t width, bool alpha, int level, bool last) {
    const size_t bpp = alpha ? 4 : 3, bytes = size_t(width) * bpp;
    const bool tryAll = level > 0;
    const uint32_t before = band.first == 0 ? 0 : std::min<uint32_t>(band.first, uint32_t(32768 / (bytes + 1) + 1));
    const uint32_t from = band.first - before;
    std::vector<uint8_t> raw(2 * bytes), filtered(size_t(band.end - from) * (bytes + 1)), scratch;
    uint8_t *rowNow = raw.data(), *rowAbove = raw.data() + bytes;
    // Row y's pixel words as PNG samples: red, green, blue (and alpha).
    auto samples = [&](uint32_t y, uint8_t *b) {
        const uint32_t *p = words + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x, b += bpp) {
            b[0] = uint8_t(p[x] >> 16);
            b[1] = uint8_t(p[x] >> 8);
            b[2] = uint8_t(p[x]);
            if (alpha) b[3] = uint8_t(p[x] >> 24);
        }
    };
    for (uint32_t y = from; y < band.end; ++y) {
        samples(y, rowNow);
        if (y == from && y > 0) samples(y - 1, rowAbove);  // the row above the first one, for the filters
        filterRow(rowNow, y > 0 ? rowAbove : nullptr, bytes, bpp, tryAll,
                  filtered.data() + size_t(y - from) * (bytes + 1), scratch);
        std::swap(rowNow, rowAbove);
    }
    const size_t skip = size_t(before) * (bytes + 1);
    band.length = filtered.size() - skip;
    band.adler = ::adler32(1, filtered.data() + skip, uInt(band.length));

    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Error("cannot start the PNG compressor");
    if (skip) {
        const size_t dict = std::min<size_t>(skip, 32768);
        deflateSetDictionary(&z, filtered.data() + skip - dict, uInt(dict));
    }
    band.deflated.resize(deflateBound(&z, uLong(band.length)) + 16);
    z.next_in = filtered.data() + skip;
    z.avail_in = uInt(band.length);
    z.next_out = reinterpret_cast<Bytef *>(band.deflated.data());
    z.avail_out = uInt(band.deflated.size());
    const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.deflated.resize(band.deflated.size() - z.avail_out);
    deflateEnd(&z);
    if (r != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) throw Error("the PNG compressor failed");
}

}  // namespace

std::string encodePng(const uint32_t *words, uint32_t width, uint32_t height, bool alpha, int level, unsigned threads,
                      const std::function<void(uint32_t rows)> &rowsDone) {
    const size_t bytes = size_t(width) * (alpha ? 4 : 3) + 1;
    // Bands of at least 4 MiB of rows, so that each compresses about as well
    // as the whole and the split costs nothing on small pictures.
    const uint32_t rowsPerBand = uint32_t(std::max<size_t>(1, (size_t(4) << 20) / bytes));
    std::vector<Band> bands;
    for (uint32_t y = 0; y < height; y += rowsPerBand) {
        Band b;
        b.first = y;
        b.end = std::min(height, y + rowsPerBand);
        bands.push_back(std::move(b));
    }
    const unsigned helpers = std::min<unsigned>(std::max(1u, threads), unsigned(bands.size()));
    std::vector<std::exception_ptr> failures(helpers);
    auto work = [&](unsigned worker) {
        try {
            for (size_t i = worker; i < bands.size(); i += helpers) {
                deflateBand(bands[i], words, width, alpha, level, i + 1 == bands.size());
                if (rowsDone) rowsDone(bands[i].end - bands[i].first);
            }
        } catch (...) {
            failures[worker] = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < helpers; ++t) pool.emplace_back(work, t);
    work(0);
    for (std::thread &t : pool) t.join();
    for (const std::exception_ptr &f : failures)
        if (f) std::rethrow_exception(f);

    std::string file("\x89PNG\r\n\x1a\n", 8), header;
    put32(header, width);
    put32(header, height);
    header += {char(8), char(alpha ? 6 : 2), 0, 0, 0};
    chunk(file, "IHDR", header.data(), header.size());

    static const char kLevelFlags[10] = {0x01, 0x01,       0x5E,       0x5E,       0x5E,
                                         0x5E, char(0x9C), char(0xDA), char(0xDA), char(0xDA)};
    std::string stream{char(0x78), kLevelFlags[level]};
    uLong adler = 1;
    for (const Band &b : bands) {
        stream += b.deflated;
        adler = adler32_combine(adler, b.adler, z_off_t(b.length));
    }
    put32(stream, uint32_t(adler));
    for (size_t at = 0; at < stream.size(); at += size_t(1) << 20)
        chunk(file, "IDAT", stream.data() + at, std::min(stream.size() - at, size_t(1) << 20));
    chunk(file, "IEND", "", 0);
    return file;
}

}  // namespace qtp::render
