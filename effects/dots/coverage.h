// What last to first knows of a band of rows as it paints it from the last
// dot to the first: which pixels a later dot has painted, and which draws can
// reach the band at all.
#ifndef QTP_EFFECTS_DOTS_COVERAGE_H
#define QTP_EFFECTS_DOTS_COVERAGE_H

#include <stdint.h>
#include <string.h>

#include "clip.h"
#include "runs.h"

// The coverage's word: 64 bits where the CPU has 64-bit registers (and
// under wasm, whose engines run on such CPUs), 32 bits on the 32-bit builds,
// where a 64-bit word takes two of their few registers and its lowest set
// bit a library call.
#if UINTPTR_MAX > 0xFFFFFFFFu || defined(__wasm__)
using CoverWord = uint64_t;
static inline int lowestSet(CoverWord w) { return __builtin_ctzll(w); }
#else
using CoverWord = uint32_t;
static inline int lowestSet(CoverWord w) { return __builtin_ctz(w); }
#endif
constexpr int32_t kWordBits = int32_t(sizeof(CoverWord) * 8);
constexpr int32_t kWordShift = kWordBits == 64 ? 6 : 5;
constexpr CoverWord kAllOnes = ~CoverWord(0);

constexpr int32_t kMaxBandRows = 256;

// Which random draws may give a row within `rows`: one bit for every 8 draws
// (0 to 32767), set when any of the 8 does, so that a dot far from the band
// is passed over by its draw alone.
class DrawsNear {
public:
    DrawsNear(int32_t height, Span rows) {
        memset(bits_, 0, sizeof bits_);
        if (rows.lo < 0) rows.lo = 0;
        if (rows.hi > height - 1) rows.hi = height - 1;
        for (int32_t first = 0; first <= 32767; first += height)
            for (int32_t d = first + rows.lo; d <= first + rows.hi && d <= 32767; d = (d | 7) + 1)
                bits_[d >> (kWordShift + 3)] |= CoverWord(1) << ((d >> 3) & (kWordBits - 1));
    }

    bool maybe(int32_t draw) const { return (bits_[draw >> (kWordShift + 3)] >> ((draw >> 3) & (kWordBits - 1))) & 1; }

private:
    CoverWord bits_[32768 / 8 / kWordBits];
};

// A band of rows and which of its pixels a later dot has painted: one bit a
// pixel, a row of `words` words, with the bits of column 0 and of the
// columns past the row's end set from the start, so that a word is all ones
// once its pixels are painted. Above them two coarser levels, so that hidden
// runs and hidden dots are passed over before any of their words is read:
// one word a row whose bit g says that the row's group g of words is all
// ones (groups of a power of two words, at most a word's bits a row: single
// words up to 4096 pixels a row with 64-bit words, 1024 with 32-bit ones),
// and one word for every 8 rows, the AND of its rows'.
class Coverage {
public:
    Coverage(uint32_t *dst, int32_t width, Span rows, CoverWord *bits, CoverWord *rowFull, CoverWord *blockFull)
        : dst_(dst),
          width_(width),
          rows_(rows),
          words_((width + kWordBits - 1) / kWordBits),
          bits_(bits),
          rowFull_(rowFull),
          blockFull_(blockFull) {
        while ((kWordBits << groupShift_) < words_) ++groupShift_;
        const int32_t count = rows.hi - rows.lo + 1;
        memset(bits_, 0, size_t(count) * size_t(words_) * sizeof(CoverWord));
        const CoverWord pastEnd = width % kWordBits == 0 ? 0 : kAllOnes << (width % kWordBits);
        for (int32_t r = 0; r < count; ++r) {
            bits_[r * words_] |= 1;
            bits_[r * words_ + words_ - 1] |= pastEnd;
        }
        memset(rowFull_, 0, size_t(count) * sizeof(CoverWord));
        memset(blockFull_, 0, size_t((count + 7) / 8) * sizeof(CoverWord));
        left_ = count * (width - 1);
    }

    bool full() const { return left_ == 0; }

    // Whether the columns are painted on every row of `rows` (within the
    // band), by the blocks of 8 rows: their rows outside `rows` must be
    // painted too, so a dot may pass as visible that is not.
    bool hidden(Span rows, Span cols) const {
        const CoverWord want = groups(cols.lo >> kWordShift, cols.hi >> kWordShift);
        for (intptr_t b = (rows.lo - rows_.lo) >> 3; b <= (rows.hi - rows_.lo) >> 3; ++b)
            if ((blockFull_[b] & want) != want) return false;
        return true;
    }

    // Paints the pixels of the run that no later dot has painted.
    void paint(intptr_t row, Span cols, uint32_t colour) {
        if (cols.lo > cols.hi) return;
        const intptr_t r = row - rows_.lo;
        const intptr_t wlo = cols.lo >> kWordShift, whi = cols.hi >> kWordShift;
        const CoverWord want = groups(wlo, whi);
        if ((rowFull_[r] & want) == want) return;
        CoverWord *bits = bits_ + r * words_;
        uint32_t *line = dst_ + row * width_;
        intptr_t painted = 0;
        for (intptr_t w = wlo; w <= whi; ++w) {
            const intptr_t first = w << kWordShift;
            const intptr_t lo = first > cols.lo ? first : cols.lo,
                           hi = first + kWordBits - 1 < cols.hi ? first + kWordBits - 1 : cols.hi;
            const CoverWord run = (kAllOnes >> (kWordBits - 1 - (hi - lo))) << (lo & (kWordBits - 1));
            CoverWord fresh = run & ~bits[w];
            if (fresh == 0) continue;
            bits[w] |= fresh;
            if (bits[w] == kAllOnes) wordFull(r, w);
            if (fresh == run) {
                fillRun(line, 0, {lo, hi}, colour);
                painted += hi - lo + 1;
                continue;
            }
            // Partly covered: the fresh pixels as runs, where each starts
            // and how long it is.
            while (fresh != 0) {
                const int start = lowestSet(fresh);
                const CoverWord rest = ~(fresh >> start);
                const int length = rest == 0 ? kWordBits - start : lowestSet(rest);
                fillRun(line, first + start, {0, length - 1}, colour);
                painted += length;
                fresh = start + length >= kWordBits ? 0 : fresh & (kAllOnes << (start + length));
            }
        }
        left_ -= painted;
    }

private:
    // The bits of the groups that hold words lo to hi.
    CoverWord groups(intptr_t lo, intptr_t hi) const {
        const intptr_t glo = lo >> groupShift_, ghi = hi >> groupShift_;
        return (kAllOnes >> (kWordBits - 1 - (ghi - glo))) << glo;
    }

    void wordFull(intptr_t r, intptr_t w) {
        const intptr_t g = w >> groupShift_;
        const CoverWord *row = bits_ + r * words_;
        const intptr_t end = (g + 1) << groupShift_ < words_ ? (g + 1) << groupShift_ : words_;
        for (intptr_t k = g << groupShift_; k < end; ++k)
            if (row[k] != kAllOnes) return;
        rowFull_[r] |= CoverWord(1) << g;
        // Rows past the band's end count as painted.
        const intptr_t b = r >> 3, last = rows_.hi - rows_.lo;
        CoverWord all = kAllOnes;
        for (intptr_t k = b << 3; k <= (b << 3) + 7 && k <= last; ++k) all &= rowFull_[k];
        blockFull_[b] = all;
    }

    uint32_t *dst_;
    int32_t width_;
    Span rows_;
    intptr_t words_, groupShift_ = 0;
    CoverWord *bits_, *rowFull_, *blockFull_;
    intptr_t left_;
};

#endif
