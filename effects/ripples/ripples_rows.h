// The streaming ripple frame: one pass down the rows propagates, exchanges
// and renders, a block of cells at a time, with the arithmetic of V (a set
// of vector operations, see ripples_sse2.cpp and ripples_avx2.cpp).
//
// Why this gives the plain loops' bits: with the four buffers disjoint, a
// propagated cell reads currentHeights and nothing but its own word of
// previousHeights, and the render reads only currentHeights' entry content,
// so no cell's result depends on the visiting order. What must hold is that
// a row of currentHeights is exchanged only once nothing reads its entry
// value any more: the row below it has then been propagated and rendered.
// Each lane does the same double operations in the same order as the scalar
// rules in ripples_cell.h; only the traps of the vector instructions need
// care, and V documents them where it meets them.
//
// Every height a cell reads is widened to double precision as it is loaded,
// straight from currentHeights: the frame streams whole rows, each buffer
// once from its first word to its last, and needs no scratch on the stack.
// (A copy of three rows in doubles, converted once a row, took 48 KB of
// stack at 2048 columns and column strips for wider frames; timed against
// it, these rows are as fast or faster, most of all on the widest frames.)
//
// Included by each vector file after it has selected its instruction set, so
// that these templates are compiled for that set. V is a type local to that
// file, which gives each instantiation internal linkage.
#ifndef QTP_EFFECTS_RIPPLES_ROWS_H
#define QTP_EFFECTS_RIPPLES_ROWS_H

#include <stdint.h>
#include <string.h>

#include "ripples.h"
#include "ripples_cell.h"

template <class V>
struct RippleRows {
    using Doubles = typename V::Doubles;  // V::N doubles, one a cell
    using Ints = typename V::Ints;  // V::N int32
    using Mask = typename V::Mask;  // V::N true or false

    const uint32_t *S;
    uint32_t *D, *P, *C;
    int32_t w, h;
    int64_t cells;

    // Rows y - 1, y and y + 1 of currentHeights, each from its column 0.
    struct Rows {
        const uint32_t *up, *mid, *down;
    };

    static void swapWords(uint32_t *a, uint32_t *b, int64_t n) {
        int64_t k = 0;
        for (; k + V::kSwap <= n; k += V::kSwap) V::swapWords(a + k, b + k);
        for (; k < n; ++k) {
            const uint32_t x = a[k];
            a[k] = b[k];
            b[k] = x;
        }
    }

    // The new previous heights of a block: v / 4 - P rounded to single
    // precision, then damped by one single-precision multiply. That is the
    // plain loops' double product rounded to single: the double product of
    // two singles is exact (24 + 24 bits of significand, and no exponent of
    // a single product leaves the double range), so rounding it once to
    // single gives the correctly rounded single product.
    static typename V::Floats propagated(Doubles r, Doubles l, Doubles d, Doubles u, Doubles ul, Doubles dl, Doubles ur,
                                         Doubles dr, Doubles p) {
        const Doubles half = V::set(0.5);  // exact: halving a float's double never rounds
        Doubles v = V::add(r, l);
        v = V::add(v, d);
        v = V::add(v, u);
        v = V::add(v, V::mul(ul, half));
        v = V::add(v, V::mul(dl, half));
        v = V::add(v, V::mul(ur, half));
        v = V::add(v, V::mul(dr, half));
        const typename V::Floats undamped = V::toSingle(V::sub(V::mul(v, V::set(0.25)), p));
        return V::mulSingle(undamped, V::setSingle(floatFromBits(kDampingBits)));
    }

    // Target index of a block; (y + dy) x width is formed as y x width plus
    // dy x width, both exact integers, so the sum is the same double.
    static Doubles target(Doubles here, Doubles l, Doubles r, Doubles u, Doubles d, Doubles xs, Doubles yw, Doubles ws,
                          Mask *huge) {
        // dx: a NaN becomes -2 because max answers its second operand when
        // either is NaN, and only with the clamp to -2 done first.
        Doubles dx = V::single(V::mul(V::add(V::sub(here, l), V::sub(r, here)), V::set(64)));
        dx = V::min(V::max(dx, V::set(-2)), V::set(2));
        // dy: the truncated difference shifted right by 6 and clamped is
        // -2 below -64, -1 from -64 to -1, 0 to 63, 1 to 127 and 2 above,
        // which is four compares of the untruncated difference; a NaN fails
        // them all and gives 0, as its truncation does. Beyond 2^31 the
        // truncation keeps only the low word: *huge marks those lanes.
        const Doubles vd = V::add(V::sub(here, u), V::sub(d, here));
        const Doubles up = V::add(V::bits(V::ge(vd, V::set(64)), ws), V::bits(V::ge(vd, V::set(128)), ws));
        const Doubles down = V::add(V::bits(V::le(vd, V::set(-1)), ws), V::bits(V::le(vd, V::set(-65)), ws));
        *huge = V::ge(V::abs(vd), V::set(2147483648.0));
        return V::add(V::add(yw, V::sub(up, down)), V::add(xs, dx));
    }

    // One row's heights at columns n - 1, n and n + 1 of a block of V::N
    // cells. Blocks of one or two cells share columns with the block before
    // them, which are then carried over instead of loaded again.
    struct Triple {
        Doubles l, c, r;
    };
    // What the block at x needs carried from before it.
    static Triple before(const uint32_t *row, int32_t x) {
        if constexpr (V::N == 1) return {V::set(0), V::load(row + x - 1), V::load(row + x)};
        if constexpr (V::N == 2) return {V::set(0), V::set(0), V::load(row + x - 1)};
        return {V::set(0), V::set(0), V::set(0)};
    }
    // The block at n, after the block before it.
    static Triple next(const uint32_t *row, int32_t n, const Triple &last) {
        if constexpr (V::N == 1) return {last.c, last.r, V::load(row + n + 1)};
        if constexpr (V::N == 2) return {last.r, V::load(row + n), V::load(row + n + 1)};
        return {V::load(row + n - 1), V::load(row + n), V::load(row + n + 1)};
    }
    struct Window {
        Triple up, mid, down;
    };

    // V::K blocks of V::N cells side by side, so that one test of the rare
    // huge differences serves them all. xs and own are the block's column
    // numbers as doubles and its cells' indices, and win the heights it
    // carries over; each block steps them on for the next.
    template <bool kRender>
    void block(int32_t x, int32_t y, const Rows &rows, Doubles yw, Doubles ws, Doubles &xs, Ints &own,
               Window &win) const {
        const int64_t at = x + int64_t(y) * w;
        Doubles t[V::K];
        Mask huge = V::none();
        for (int k = 0; k < V::K; ++k) {
            const int32_t n = x + k * V::N;
            win = {next(rows.up, n, win.up), next(rows.mid, n, win.mid), next(rows.down, n, win.down)};
            const Triple &up = win.up, &mid = win.mid, &down = win.down;
            V::storeSingle(P + at + k * V::N, propagated(mid.r, mid.l, down.c, up.c, up.l, down.l, up.r, down.r,
                                                         V::load(P + at + k * V::N)));
            if (!kRender) continue;
            Mask far;
            t[k] = target(mid.c, mid.l, mid.r, up.c, down.c, xs, yw, ws, &far);
            xs = V::add(xs, V::set(V::N));
            huge = V::orBits(huge, far);
        }
        if (!kRender) return;
        if (V::any(huge)) {
            for (int k = 0; k < V::K * V::N; ++k) D[at + k] = renderedPixel(S, C, x + k, y, w, cells);
            own = V::iadd(own, V::iset(V::K * V::N));
            return;
        }
        // In the interior the target is never negative and below 2^31 (the
        // frame's size guarantees it), so truncating to 32 bits is exact.
        for (int k = 0; k < V::K; ++k) {
            V::gather(D + at + k * V::N, S, V::below(V::truncate(t[k]), V::iset(int32_t(cells)), own));
            own = V::iadd(own, V::iset(V::N));
        }
    }

    // Row y of 1 .. h - 2: propagated, and rendered too when it is an
    // interior row.
    template <bool kRender>
    void row(int32_t y) const {
        const int64_t at = int64_t(y) * w;
        const Rows rows{C + at - w, C + at, C + at + w};
        P[at + 1] = propagatedHeight(P, C, at + 1, w);  // column 1 is propagated but a border pixel
        if (kRender) {
            D[at] = S[at];
            D[at + 1] = S[at + 1];
        }
        int32_t x = 2;
        const Doubles yw = V::set(double(y) * double(w)), ws = V::set(double(w));
        Doubles xs = V::add(V::set(double(x)), V::lanes());
        Ints own = V::iadd(V::iset(int32_t(at + x)), V::ilanes());
        if (x + V::K * V::N <= w - 1) {
            Window win{before(rows.up, x), before(rows.mid, x), before(rows.down, x)};
            for (; x + V::K * V::N <= w - 1; x += V::K * V::N) block<kRender>(x, y, rows, yw, ws, xs, own, win);
        }
        for (; x < w - 1; ++x) {
            P[at + x] = propagatedHeight(P, C, at + x, w);
            if (kRender) D[at + x] = renderedPixel(S, C, x, y, w, cells);
        }
        if (kRender) D[at + w - 1] = S[at + w - 1];
    }

    void run() const {
        if (w < 3 || h < 3) {  // nothing propagated, no interior pixel
            swapWords(P, C, cells);
            memcpy(D, S, size_t(cells) * 4);
            return;
        }
        memcpy(D, S, size_t(w) * 2 * 4);  // rows 0 and 1 are border rows
        row<false>(1);
        for (int32_t y = 2; y <= h - 2; ++y) {
            swapWords(P + int64_t(y - 2) * w, C + int64_t(y - 2) * w, w);  // row y - 1 reads row y - 2 no more
            row<true>(y);
        }
        swapWords(P + int64_t(h - 3) * w, C + int64_t(h - 3) * w, int64_t(w) * 3);
        memcpy(D + int64_t(h - 1) * w, S + int64_t(h - 1) * w, size_t(w) * 4);
    }
};

// A whole frame by the rows, with the kernel V: each kernel's entry point.
template <class V>
static inline void streamRippleRows(const RippleFrame &f) {
    const RippleRows<V> rows{f.src, f.dst, f.previous, f.current, f.width, f.height, int64_t(f.width) * f.height};
    rows.run();
}

#endif
