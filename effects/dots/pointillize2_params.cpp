// primitivePointillize2Params: round dots of a given radius, placed with a
// separate spacing, in the colour of the source pixel under each dot's
// centre with alpha bits 24-30 set.
//   receiver srcBits dstBits width radius spacing -> receiver
#include "dot_arguments.h"
#include "dots.h"
#include "export.h"
#include "placement.h"

QTP_EXPORT int primitivePointillize2Params(void) {
    DotImage image = fetchDotImage(4);
    const sqInt radius = stackIntegerValue(1);
    const sqInt spacing = stackIntegerValue(0);
    const int64_t stride = 8 * int64_t(spacing);
    if (!dotPlacementAccepted(image, stride)) return 0;

    const int32_t width = image.width, height = image.height;
    const RoundDotPainter painter = roundDotPainterFor(sharesMemory(image), width, int32_t(radius), int32_t(spacing));
    if (painter == RoundDotPainter::LastToFirst) {
        roundDotsLastToFirst(image.src, image.dst, width, height, stride, int32_t(radius));
    } else if (painter == RoundDotPainter::Bands) {
        // Each colour is read as its dot is placed; with a source apart from
        // the destination nothing painted later can change it.
        PlacedDot batch[kDotBatch];
        int count = 0;
        placeDots(width, height, stride, [&](int32_t x, int32_t y) {
            batch[count++] = {x, y, roundDotColour(image.src, width, x, y)};
            if (count == kDotBatch) {
                roundDotBands(image.dst, width, height, radius, batch, count);
                count = 0;
            }
        });
        roundDotBands(image.dst, width, height, radius, batch, count);
    } else {
        // A later dot may read a pixel an earlier one painted when source
        // and destination meet.
        placeDots(width, height, stride, [&](int32_t x, int32_t y) {
            paintRoundDot(image.dst, width, height, x, y, radius, roundDotColour(image.src, width, x, y));
        });
    }

    pop(5);
    return 0;
}
