// What last to first knows of a band of rows as it paints it from the last
// dot to the first: which pixels a later dot has painted, and which draws can
// reach the band at all.
#ifndef QTP_EFFECTS_DOTS_COVERAGE_H
#define QTP_EFFECTS_DOTS_COVERAGE_H

#include <stdint.h>
#include <string.h>

#include "clip.h"
#include "runs.h"

// n / d and n % d for a random draw n (below 2^15) and any positive d, by a
// multiplication: m = floor(2^47 / d) + 1 exceeds 2^47 / d by at most 1, so
// n x m / 2^47 exceeds n / d by less than 2^-32, less than any fraction's
// distance to the next multiple of 1 / d.
struct DrawDivisor {
    uint64_t m;
    int32_t d;
    explicit DrawDivisor(int32_t divisor) : m((uint64_t(1) << 47) / uint64_t(divisor) + 1), d(divisor) {}
    int32_t remainder(int32_t n) const { return n - int32_t((uint64_t(n) * m) >> 47) * d; }
};

constexpr int32_t kMaxBandRows = 256;

// Which random draws may give a row within `rows`: one bit for every 8 draws
// (0 to 32767), set when any of the 8 does, so that a dot far from the band
// is passed over by its draw alone.
class DrawsNear {
public:
    DrawsNear(int32_t height, Span rows) {
        memset(bits_, 0, sizeof bits_);
        if (rows.lo < 0) rows.lo = 0;
        if (rows.hi > int64_t(height) - 1) rows.hi = int64_t(height) - 1;
        for (int64_t first = 0; first <= 32767; first += height)
            for (int64_t d = first + rows.lo; d <= first + rows.hi && d <= 32767; d = (d | 7) + 1)
                bits_[d >> 9] |= uint64_t(1) << ((d >> 3) & 63);
    }

    bool maybe(int32_t draw) const { return (bits_[draw >> 9] >> ((draw >> 3) & 63)) & 1; }

private:
    uint64_t bits_[32768 / 8 / 64];
};

// A band of rows and which of its pixels a later dot has painted: one bit a
// pixel, a row of `words` 64-bit words, with the bits of column 0 and of the
// columns past the row's end set from the start, so that a word is all ones
// once its pixels are painted. Above them two coarser levels, so that hidden
// runs and hidden dots are passed over before any of their words is read:
// one word a row whose bit g says that the row's group g of words is all
// ones (groups of a power of two words, at most 64 a row: single words up to
// 4096 pixels a row), and one word for every 8 rows, the AND of its rows'.
class Coverage {
public:
    Coverage(uint32_t *dst, int32_t width, Span rows, uint64_t *bits, uint64_t *rowFull, uint64_t *blockFull)
        : dst_(dst),
          width_(width),
          rows_(rows),
          words_((width + 63) / 64),
          bits_(bits),
          rowFull_(rowFull),
          blockFull_(blockFull) {
        while ((int64_t(64) << groupShift_) < words_) ++groupShift_;
        const int64_t count = rows.hi - rows.lo + 1;
        memset(bits_, 0, size_t(count) * size_t(words_) * 8);
        const uint64_t pastEnd = width % 64 == 0 ? 0 : ~uint64_t(0) << (width % 64);
        for (int64_t r = 0; r < count; ++r) {
            bits_[r * words_] |= 1;
            bits_[r * words_ + words_ - 1] |= pastEnd;
        }
        memset(rowFull_, 0, size_t(count) * 8);
        memset(blockFull_, 0, size_t((count + 7) / 8) * 8);
        left_ = count * (int64_t(width) - 1);
    }

    bool full() const { return left_ == 0; }

    // Whether the columns are painted on every row of `rows` (within the
    // band), by the blocks of 8 rows: their rows outside `rows` must be
    // painted too, so a dot may pass as visible that is not.
    bool hidden(Span rows, Span cols) const {
        const uint64_t want = groups(cols.lo >> 6, cols.hi >> 6);
        for (int64_t b = (rows.lo - rows_.lo) >> 3; b <= (rows.hi - rows_.lo) >> 3; ++b)
            if ((blockFull_[b] & want) != want) return false;
        return true;
    }

    // Paints the pixels of the run that no later dot has painted.
    void paint(int64_t row, Span cols, uint32_t colour) {
        if (cols.lo > cols.hi) return;
        const int64_t r = row - rows_.lo;
        const int64_t wlo = cols.lo >> 6, whi = cols.hi >> 6;
        const uint64_t want = groups(wlo, whi);
        if ((rowFull_[r] & want) == want) return;
        uint64_t *bits = bits_ + r * words_;
        uint32_t *line = dst_ + row * width_;
        int64_t painted = 0;
        for (int64_t w = wlo; w <= whi; ++w) {
            const int64_t lo = w << 6 > cols.lo ? w << 6 : cols.lo,
                          hi = (w << 6) + 63 < cols.hi ? (w << 6) + 63 : cols.hi;
            const uint64_t run = (~uint64_t(0) >> (63 - (hi - lo))) << (lo & 63);
            uint64_t fresh = run & ~bits[w];
            if (fresh == 0) continue;
            bits[w] |= fresh;
            if (bits[w] == ~uint64_t(0)) wordFull(r, int32_t(w));
            if (fresh == run) {
                fillRun(line, 0, {lo, hi}, colour);
                painted += hi - lo + 1;
                continue;
            }
            // Partly covered: the fresh pixels as runs, where each starts
            // and how long it is.
            while (fresh != 0) {
                const int start = __builtin_ctzll(fresh);
                const uint64_t rest = ~(fresh >> start);
                const int length = rest == 0 ? 64 - start : __builtin_ctzll(rest);
                fillRun(line, (w << 6) + start, {0, length - 1}, colour);
                painted += length;
                fresh = start + length >= 64 ? 0 : fresh & (~uint64_t(0) << (start + length));
            }
        }
        left_ -= painted;
    }

private:
    // The bits of the groups that hold words lo to hi.
    uint64_t groups(int64_t lo, int64_t hi) const {
        const int64_t glo = lo >> groupShift_, ghi = hi >> groupShift_;
        return (~uint64_t(0) >> (63 - (ghi - glo))) << glo;
    }

    void wordFull(int64_t r, int32_t w) {
        const int32_t g = w >> groupShift_;
        const uint64_t *row = bits_ + r * words_;
        const int32_t end = (g + 1) << groupShift_ < words_ ? (g + 1) << groupShift_ : words_;
        for (int32_t k = g << groupShift_; k < end; ++k)
            if (row[k] != ~uint64_t(0)) return;
        rowFull_[r] |= uint64_t(1) << g;
        // Rows past the band's end count as painted.
        const int64_t b = r >> 3, last = rows_.hi - rows_.lo;
        uint64_t all = ~uint64_t(0);
        for (int64_t k = b << 3; k <= (b << 3) + 7 && k <= last; ++k) all &= rowFull_[k];
        blockFull_[b] = all;
    }

    uint32_t *dst_;
    int32_t width_;
    Span rows_;
    int32_t words_, groupShift_ = 0;
    uint64_t *bits_, *rowFull_, *blockFull_;
    int64_t left_;
};

#endif
