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
// Each row of currentHeights is converted to double precision once, into a
// ring of three rows on the stack, instead of once for each of the nine
// cells that read it. That scratch is bounded by cutting wide frames into
// column strips, each of which runs down all rows before the next starts;
// a strip leaves its last column unexchanged for the next strip to read.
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

// The widest strip: three rows of it in doubles stay well inside the 64 KB
// of stack a call may use.
constexpr int32_t kStripCells = 2048;

template <class V>
struct RippleRows {
    using Doubles = typename V::Doubles;  // V::N doubles, one a cell
    using Ints = typename V::Ints;  // V::N int32
    using Mask = typename V::Mask;  // V::N true or false

    const uint32_t *S;
    uint32_t *D, *P, *C;
    int32_t w, h;
    int64_t cells;

    // Propagated columns [a, b); exchanged columns [sa, sb).
    struct Strip {
        int32_t a, b, sa, sb;
    };

    // A strip's view of three rows of currentHeights in double precision:
    // element j of a row is column a - 1 + j.
    struct Rows {
        const double *up, *mid, *down;
        bool moderate;  // all finite, and small enough that no difference is huge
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

    // Columns a - 1 to b of row y into out; answers whether every height
    // there is finite and below 2^28 in magnitude, so that no vertical
    // difference among three such rows reaches 2^31.
    bool convert(double *out, int32_t y, const Strip &s) const {
        const uint32_t *in = C + int64_t(y) * w + (s.a - 1);
        const int32_t n = s.b - s.a + 2;
        const Doubles limit = V::set(268435456.0);
        Mask wild = V::none();
        int32_t k = 0;
        for (; k + V::N <= n; k += V::N) {
            const Doubles v = V::load(in + k);
            V::storeDoubles(out + k, v);
            wild = V::orBits(wild, V::notLess(V::abs(v), limit));  // NaN counts as wild
        }
        bool moderate = !V::any(wild);
        for (; k < n; ++k) {
            out[k] = heightAt(in, k);
            moderate = moderate && out[k] > -268435456.0 && out[k] < 268435456.0;
        }
        return moderate;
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

    // V::K blocks of V::N cells side by side, so that one test of the rare
    // huge differences serves them all; rows known moderate skip it.
    // xs and own are the block's column numbers as doubles and its cells'
    // indices; each block steps them on for the next.
    template <bool kRender, bool kModerate>
    void block(int32_t x, int32_t y, int32_t j, const Rows &rows, Doubles yw, Doubles ws, Doubles &xs,
               Ints &own) const {
        const int64_t at = x + int64_t(y) * w;
        Doubles t[V::K];
        Mask huge = V::none();
        for (int k = 0; k < V::K; ++k) {
            const int32_t n = j + k * V::N;
            const Doubles c = V::loadDoubles(rows.mid + n), l = V::loadDoubles(rows.mid + n - 1),
                          r = V::loadDoubles(rows.mid + n + 1);
            const Doubles u = V::loadDoubles(rows.up + n), d = V::loadDoubles(rows.down + n);
            V::storeSingle(P + at + k * V::N,
                           propagated(r, l, d, u, V::loadDoubles(rows.up + n - 1), V::loadDoubles(rows.down + n - 1),
                                      V::loadDoubles(rows.up + n + 1), V::loadDoubles(rows.down + n + 1),
                                      V::load(P + at + k * V::N)));
            if (!kRender) continue;
            Mask far;
            t[k] = target(c, l, r, u, d, xs, yw, ws, &far);
            xs = V::add(xs, V::set(V::N));
            if (!kModerate) huge = V::orBits(huge, far);
        }
        if (!kRender) return;
        if (!kModerate && V::any(huge)) {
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

    // Row y of 1 .. h - 2 within a strip: propagated, and rendered too when
    // it is an interior row.
    template <bool kRender, bool kModerate>
    void row(int32_t y, const Strip &s, const Rows &rows) const {
        const int64_t at = int64_t(y) * w;
        int32_t x = s.a;
        if (x == 1) {  // column 1 is propagated but a border pixel
            P[at + 1] = propagatedHeight(P, C, at + 1, w);
            if (kRender) {
                D[at] = S[at];
                D[at + 1] = S[at + 1];
            }
            x = 2;
        }
        const Doubles yw = V::set(double(y) * double(w)), ws = V::set(double(w));
        Doubles xs = V::add(V::set(double(x)), V::lanes());
        Ints own = V::iadd(V::iset(int32_t(at + x)), V::ilanes());
        for (; x + V::K * V::N <= s.b; x += V::K * V::N)
            block<kRender, kModerate>(x, y, x - s.a + 1, rows, yw, ws, xs, own);
        for (; x < s.b; ++x) {
            P[at + x] = propagatedHeight(P, C, at + x, w);
            if (kRender) D[at + x] = renderedPixel(S, C, x, y, w, cells);
        }
        if (kRender && s.b == w - 1) D[at + w - 1] = S[at + w - 1];
    }

    void exchange(int32_t y, int32_t count, const Strip &s) const {
        for (int32_t k = 0; k < count; ++k) {
            const int64_t at = int64_t(y + k) * w;
            swapWords(P + at + s.sa, C + at + s.sa, s.sb - s.sa);
        }
    }

    void strip(const Strip &s) const {
        alignas(32) double ring[3][kStripCells + 2];
        bool moderate[3];
        moderate[0] = convert(ring[0], 0, s);
        moderate[1] = convert(ring[1], 1, s);
        int up = 0, mid = 1, down = 2;
        for (int32_t y = 1; y <= h - 2; ++y) {
            moderate[down] = convert(ring[down], y + 1, s);
            const Rows rows{ring[up], ring[mid], ring[down], moderate[up] && moderate[mid] && moderate[down]};
            if (y == 1)
                row<false, true>(y, s, rows);
            else if (rows.moderate)
                row<true, true>(y, s, rows);
            else
                row<true, false>(y, s, rows);
            exchange(y - 1, 1, s);  // row y + 1 will not read row y - 1
            const int oldUp = up;
            up = mid;
            mid = down;
            down = oldUp;
        }
        exchange(h - 2, 2, s);
    }

    void run() const {
        if (w < 3 || h < 3) {  // nothing propagated, no interior pixel
            swapWords(P, C, cells);
            memcpy(D, S, size_t(cells) * 4);
            return;
        }
        memcpy(D, S, size_t(w) * 2 * 4);  // rows 0 and 1 are border rows
        const int32_t inner = w - 2, strips = (inner + kStripCells - 1) / kStripCells;
        const int32_t each = (inner + strips - 1) / strips;
        for (int32_t a = 1; a <= w - 2; a += each) {
            const int32_t b = a + each < w - 1 ? a + each : w - 1;
            strip({a, b, a == 1 ? 0 : a - 1, b == w - 1 ? w : b - 1});
        }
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
