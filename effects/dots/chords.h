// The runs of a call's round dots, which all have one radius: how far each
// row of a dot reaches either side of its centre's column.
#ifndef QTP_EFFECTS_DOTS_CHORDS_H
#define QTP_EFFECTS_DOTS_CHORDS_H

#include <math.h>
#include <stdint.h>

// The largest k with k x k <= n, for 0 <= n < 2^62. The double root is
// within one of it; the exact products settle which.
static inline int64_t squareRootFloor(int64_t n) {
    int64_t k = static_cast<int64_t>(sqrt(static_cast<double>(n)));
    while (k * k > n) --k;
    while ((k + 1) * (k + 1) <= n) ++k;
    return k;
}

// At row offset d from the centre, the largest k with k^2 + d^2 below
// radius^2 (exact in 64 bits), or -1 where no pixel of the row is inside.
// The first kTabled offsets are worked out once, walking d outward (k only
// shrinks, so exact products step it down); rows farther out, which only
// dots of a larger radius have, take a root each.
class Chords {
public:
    static constexpr int32_t kTabled = 256;  // 1 KB of the caller's stack

    explicit Chords(int32_t radius)
        : radius_(radius > 0 ? radius : 0),
          limit_(int64_t(radius_) * radius_),
          tabled_(radius_ < kTabled ? radius_ : kTabled) {
        int64_t k = int64_t(radius_) - 1;
        for (int32_t d = 0; d < tabled_; ++d) {
            while (k * k + int64_t(d) * d >= limit_) --k;
            half_[d] = int32_t(k);
        }
    }

    // 0 for a radius of 0 or less: such dots paint nothing.
    int32_t radius() const { return radius_; }

    int32_t at(int64_t d) const {
        if (d < tabled_) return half_[d];
        if (d >= radius_) return -1;
        return int32_t(squareRootFloor(limit_ - d * d - 1));
    }

private:
    int32_t radius_;
    int64_t limit_;
    int32_t tabled_;
    int32_t half_[kTabled];
};

#endif
