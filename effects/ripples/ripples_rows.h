// The streaming ripple frame: one pass down the rows propagates, exchanges
// and renders, a block of cells at a time, with the arithmetic of V (a set
// of vector operations, see ripples_sse2.cpp and ripples_avx2.cpp).
//
// Why this gives the plain loops' bits: with the four buffers disjoint, a
// propagated cell reads currentHeights and nothing but its own word of
// previousHeights, and the render reads only currentHeights' entry content,
// so no cell's result depends on the visiting order. The exchange is done
// row by row as the pass goes: once row y is propagated, its entry heights
// move to previousHeights and its new heights to currentHeights, where the
// exchange would leave them. Row y + 1 then reads row y's entry heights from
// previousHeights; row y's own stores wait until no block of row y reads the
// words they replace, one block behind, and the last cells until the row is
// done. Every height word is so read once and written once.
// Each lane does the same double operations in the same order as the one-cell
// rules in ripples_cell.h; only the traps of the vector instructions need
// care, and V documents them where it meets them.
//
// Each block converts each of its three rows of currentHeights to double
// precision once, a vector at a time, and forms the neighbours to its left
// and right by shifting lanes in from the vectors of the blocks beside it,
// which it carries from block to block: every height is converted about
// three times in all, and nothing is kept but registers. Every buffer is
// then read and written once, front to back, whole rows at a time, which is
// the order the memory prefetchers follow best.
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
    using Floats = typename V::Floats;  // V::N singles

    const uint32_t *S;
    uint32_t *D, *P, *C;
    int32_t w, h;
    int64_t cells;

    // One row of currentHeights as a block sees it: its own cells x .. x +
    // N - 1 (here), and the vector before them, of which only the last lane,
    // cell x - 1, is used (before).
    struct Carry {
        Doubles before, here;
    };

    // The cells of one row at a block, and to their left and right; steps
    // the carry on to the next block. In the row's last block the vector
    // after this one would reach past the row, so its right-hand neighbours
    // are read as they stand.
    template <bool kLast>
    static void neighbours(const uint32_t *row, int32_t n, Carry &carry, Doubles &here, Doubles &left, Doubles &right) {
        here = carry.here;
        left = V::alignBefore(here, carry.before);
        if (kLast) {
            right = V::load(row + n + 1);
        } else {
            const Doubles after = V::load(row + n + V::N);
            right = V::alignAfter(after, here);
            carry = {here, after};
        }
    }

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
    static Floats propagated(Doubles r, Doubles l, Doubles d, Doubles u, Doubles ul, Doubles dl, Doubles ur, Doubles dr,
                             Doubles p) {
        const Doubles half = V::set(0.5);  // exact: halving a float's double never rounds
        Doubles v = V::add(r, l);
        v = V::add(v, d);
        v = V::add(v, u);
        v = addProduct<V>(v, ul, half, 0);
        v = addProduct<V>(v, dl, half, 0);
        v = addProduct<V>(v, ur, half, 0);
        v = addProduct<V>(v, dr, half, 0);
        const Floats undamped = V::toSingle(productLess<V>(v, V::set(0.25), p, 0));
        return V::mulSingle(undamped, V::setSingle(floatFromBits(kDampingBits)));
    }

    // v + a x s and a x s - p, for products a x s that never round: s is
    // 1/2 or 1/4, and a is a float's double or a sum of eight of them, whose
    // magnitude, unless zero, infinite or NaN, lies between 2^-150 and
    // 2^131, far inside the doubles' range, so scaling it by s is exact.
    // The sum or difference then rounds once, as the add alone does, so a
    // fused multiply-add gives the same double (signed zeros too: an exact
    // zero sum takes the same sign under round-to-nearest either way).
    // Kernels whose instruction sets have one give V::fusedAdd and
    // V::fusedLess: one instruction where the plain form takes two.
    template <class W>
    static auto addProduct(Doubles v, Doubles a, Doubles s, int) -> decltype(W::fusedAdd(v, a, s)) {
        return W::fusedAdd(v, a, s);
    }
    template <class W>
    static Doubles addProduct(Doubles v, Doubles a, Doubles s, long) {
        return W::add(v, W::mul(a, s));
    }
    template <class W>
    static constexpr auto fuses(int) -> decltype(W::fusedAdd, true) {
        return true;
    }
    template <class W>
    static constexpr bool fuses(long) {
        return false;
    }
    static constexpr bool kFused = fuses<V>(0);
    template <class W>
    static auto productLess(Doubles a, Doubles s, Doubles p, int) -> decltype(W::fusedLess(a, s, p)) {
        return W::fusedLess(a, s, p);
    }
    template <class W>
    static Doubles productLess(Doubles a, Doubles s, Doubles p, long) {
        return W::sub(W::mul(a, s), p);
    }

    // The constants of row y's targets: y x width and width, as doubles and
    // as 32-bit integers (both exact: every index is below 2^31).
    struct RowBase {
        Doubles yw, ws;
        Ints ywi, wsi;
    };

    // Target index of a block; (y + dy) x width is formed as y x width plus
    // dy x width, both exact integers, so the sum is the same double. With
    // V::kNarrowClamps, dx is clamped as a single and dy and (y + dy) x width
    // are formed as 32-bit integers: the same values, by narrower
    // operations.
    static Doubles target(Doubles here, Doubles l, Doubles r, Doubles u, Doubles d, Doubles xs, const RowBase &b,
                          Mask *huge) {
        // dx: a NaN becomes -2 because max answers its second operand when
        // either is NaN, and only with the clamp to -2 done first.
        // dy: the difference truncated, shifted right by 6 and clamped, as
        // the plain loops do; the vector truncation is theirs for
        // differences below 2^31 in magnitude. Beyond, the plain loops keep
        // the 64-bit truncation's low word (and a NaN gives 0): *huge marks
        // those lanes, whose block then takes the cells' own render.
        if constexpr (V::kNarrowClamps) {
            const Doubles sx = V::mul(V::add(V::sub(here, l), V::sub(r, here)), V::set(64));
            const Doubles dx = V::fromSingle(V::clampSingle(V::toSingle(sx)));
            const Doubles vd = V::add(V::sub(here, u), V::sub(d, here));
            *huge = V::notLess(V::abs(vd), V::set(2147483648.0));  // true for NaN
            const Ints dy = V::clampInts(V::shiftRight6(V::truncate(vd)));
            return V::add(V::toDoubles(V::iadd(b.ywi, V::imul(dy, b.wsi))), V::add(xs, dx));
        } else {
            Doubles dx = V::single(V::mul(V::add(V::sub(here, l), V::sub(r, here)), V::set(64)));
            dx = V::min(V::max(dx, V::set(-2)), V::set(2));
            const Doubles vd = V::add(V::sub(here, u), V::sub(d, here));
            *huge = V::notLess(V::abs(vd), V::set(2147483648.0));  // true for NaN
            const Doubles dy = V::min(V::max(V::toDoubles(V::shiftRight6(V::truncate(vd))), V::set(-2)), V::set(2));
            return V::add(V::add(b.yw, V::mul(dy, b.ws)), V::add(xs, dx));
        }
    }

    // Whether each row is exchanged as the pass goes (see the top): in the
    // 64-bit builds. The 32-bit x86 build has 8 vector registers, and
    // holding a block's new heights over the next block spills its
    // neighbours' vectors there, which costs more than a second pass over
    // rows still in cache; it stores the new heights as they come and
    // exchanges each row once the row below is done. The SIMD wasm module,
    // also a 32-bit build, measured slower with it too.
    static constexpr bool kRollExchange = sizeof(void *) == 8;
    static constexpr bool kGatherLater = kRollExchange && V::K == 1;

    // What a block leaves for later: its new heights, stored once the next
    // block has read the entry heights they replace, and its targets,
    // gathered one block later so that their loads do not wait on the
    // arithmetic that makes them. at is the block's first index, or -1 for
    // none; gather is false when the block rendered its cells itself.
    struct Waiting {
        int64_t at = -1;
        bool gather = false;
        Floats fresh[V::K] = {};
        Ints to[V::K] = {};
    };

    // V::K blocks of V::N cells side by side, so that one test of the rare
    // huge differences serves them all. rows are the entry heights of the
    // three rows around row y, each at its column 0, and carry their vectors
    // at x. xs and own are the block's column numbers as doubles and its
    // cells' indices; each block steps them on for the next. kClip: targets
    // may fall past the frame's last cell (rows near the bottom).
    template <bool kRender, bool kLast, bool kClip>
    void block(int32_t x, int32_t y, const uint32_t *up, const uint32_t *mid, const uint32_t *down, Carry &cu,
               Carry &cm, Carry &cd, const RowBase &base, Doubles &xs, Ints &own, Waiting &now) const {
        const int64_t at = x + int64_t(y) * w;
        if constexpr (kRollExchange) {
            now.at = at;
            now.gather = false;
        }
        Doubles t[V::K];
        Mask huge = V::none();
        for (int k = 0; k < V::K; ++k) {
            const int32_t n = x + k * V::N;
            Doubles u, ul, ur, c, l, r, d, dl, dr;
            // Only a row's very last vector is read as it stands.
            const bool last = kLast && k == V::K - 1;
            if (last) {
                neighbours<true>(up, n, cu, u, ul, ur);
                neighbours<true>(mid, n, cm, c, l, r);
                neighbours<true>(down, n, cd, d, dl, dr);
            } else {
                neighbours<false>(up, n, cu, u, ul, ur);
                neighbours<false>(mid, n, cm, c, l, r);
                neighbours<false>(down, n, cd, d, dl, dr);
            }
            const Floats fresh = propagated(r, l, d, u, ul, dl, ur, dr, V::load(P + at + k * V::N));
            if constexpr (kRollExchange)
                now.fresh[k] = fresh;
            else
                V::storeSingle(P + at + k * V::N, fresh);
            if (!kRender) continue;
            Mask far;
            t[k] = target(c, l, r, u, d, xs, base, &far);
            xs = V::add(xs, V::set(V::N));
            huge = V::orBits(huge, far);
        }
        if (!kRender) return;
        if (V::any(huge)) {
            for (int k = 0; k < V::K * V::N; ++k)
                D[at + k] = renderedFrom(S, up + x + k, mid + x + k, down + x + k, x + k, y, w, cells);
            own = V::iadd(own, V::iset(V::K * V::N));
            return;
        }
        // In the interior the target is never negative and below 2^31 (the
        // frame's size guarantees it), so truncating to 32 bits is exact.
        for (int k = 0; k < V::K; ++k) {
            const Ints to = V::truncate(t[k]);
            const Ints in = kClip ? V::below(to, V::iset(int32_t(cells)), own) : to;
            own = V::iadd(own, V::iset(V::N));
            if constexpr (kGatherLater)
                now.to[k] = in;
            else
                V::gather(D + at + k * V::N, S, in);
        }
        if constexpr (kGatherLater) now.gather = true;
    }

    // A waiting block's gather, and its exchange: the entry heights to
    // previousHeights, the new heights in their place.
    void finish(const Waiting &b) const {
        if (b.at < 0) return;
        const uint32_t *const S = this->S;
        uint32_t *const D = this->D, *const P = this->P, *const C = this->C;
        for (int k = 0; k < V::K; ++k) {
            if constexpr (kGatherLater)
                if (b.gather) V::gather(D + b.at + k * V::N, S, b.to[k]);
            if constexpr (kRollExchange) {
                memcpy(P + b.at + k * V::N, C + b.at + k * V::N, size_t(V::N) * 4);
                V::storeSingle(C + b.at + k * V::N, b.fresh[k]);
            }
        }
    }

    // Row y of 1 .. h - 2: propagated and exchanged, and rendered too when it
    // is an interior row. Row y - 1 is exchanged already, so its entry
    // heights are in previousHeights.
    template <bool kRender, bool kClip>
    void row(int32_t y) const {
        const uint32_t *const S = this->S;
        uint32_t *const D = this->D, *const P = this->P, *const C = this->C;
        const int32_t w = this->w;
        const int64_t cells = this->cells;
        const int64_t at = int64_t(y) * w;
        const uint32_t *up = (kRollExchange ? P : C) + at - w, *mid = C + at, *down = C + at + w;
        // Column 1 is propagated but a border pixel.
        const uint32_t second = propagatedFrom(up + 1, mid + 1, down + 1, P[at + 1]);
        if constexpr (!kRollExchange) P[at + 1] = second;
        if (kRender) {
            D[at] = S[at];
            D[at + 1] = S[at + 1];
        }
        int32_t x = 2;
        constexpr int32_t kStep = V::K * V::N;
        Waiting waiting;  // the block before
        if (x + kStep <= w - 1) {
            const RowBase base{V::set(double(y) * double(w)), V::set(double(w)), V::iset(int32_t(at)), V::iset(w)};
            Doubles xs = V::add(V::set(double(x)), V::lanes());
            Ints own = V::iadd(V::iset(int32_t(at + x)), V::ilanes());
            Carry cu{V::set(heightAt(up, x - 1)), V::load(up + x)};
            Carry cm{V::set(heightAt(mid, x - 1)), V::load(mid + x)};
            Carry cd{V::set(heightAt(down, x - 1)), V::load(down + x)};
            // Blocks with another whole block after them (so the vector after
            // each lies inside the row), then the last. A block's left
            // neighbours are the block before's cells, whose stores wait
            // until it is done.
            Waiting now;
            for (; x + 2 * kStep <= w - 1; x += kStep) {
                block<kRender, false, kClip>(x, y, up, mid, down, cu, cm, cd, base, xs, own, now);
                if constexpr (kRollExchange) {
                    finish(waiting);
                    waiting = now;
                }
            }
            block<kRender, true, kClip>(x, y, up, mid, down, cu, cm, cd, base, xs, own, now);
            if constexpr (kRollExchange) {
                finish(waiting);
                waiting = now;
            }
            x += kStep;
        }
        // The last cells one by one; their left neighbours are the last
        // block's, so everything is stored once they are done.
        uint32_t last[kStep];
        const int32_t from = x;
        for (; x < w - 1; ++x) {
            last[x - from] = propagatedFrom(up + x, mid + x, down + x, P[at + x]);
            if (kRender) D[at + x] = renderedFrom(S, up + x, mid + x, down + x, x, y, w, cells);
        }
        finish(waiting);
        if constexpr (kRollExchange) {
            for (int32_t k = from; k < w - 1; ++k) {
                P[at + k] = C[at + k];
                C[at + k] = last[k - from];
            }
            P[at + 1] = C[at + 1];
            C[at + 1] = second;
            swapWords(P + at, C + at, 1);  // columns 0 and w - 1 keep their heights
            swapWords(P + at + w - 1, C + at + w - 1, 1);
        } else {
            for (int32_t k = from; k < w - 1; ++k) P[at + k] = last[k - from];
        }
        if (kRender) D[at + w - 1] = S[at + w - 1];
    }

    void run() const {
        if (w < 3 || h < 3) {  // nothing propagated, no interior pixel
            swapWords(P, C, cells);
            memcpy(D, S, size_t(cells) * 4);
            return;
        }
        if (kRollExchange) swapWords(P, C, w);  // row 0 keeps its heights; row 1 reads them from previousHeights
        memcpy(D, S, size_t(w) * 2 * 4);  // rows 0 and 1 are border rows
        for (int32_t y = 1; y <= h - 2; ++y) {
            // A target is at most two rows and two columns away: from row 2 to
            // row h - 4 every one is inside the frame.
            if (y == 1)
                row<false, false>(y);
            else if (y <= h - 4)
                row<true, false>(y);
            else
                row<true, true>(y);
            if (!kRollExchange)  // row y + 1 will not read row y - 1
                swapWords(P + int64_t(y - 1) * w, C + int64_t(y - 1) * w, w);
        }
        if (kRollExchange)
            swapWords(P + int64_t(h - 1) * w, C + int64_t(h - 1) * w, w);
        else
            swapWords(P + int64_t(h - 2) * w, C + int64_t(h - 2) * w, int64_t(w) * 2);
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
