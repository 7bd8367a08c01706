// primitivePointillize2Params: round dots of a given radius, placed with a
// separate spacing, in the colour of the source pixel under each dot's
// centre with alpha bits 24-30 set.
//   receiver srcBits dstBits width radius spacing -> receiver
#include "dot_arguments.h"
#include "dots.h"
#include "export.h"
#include "pixels.h"

QTP_EXPORT int primitivePointillize2Params(void)
{
    DotImage image = fetchDotImage(4);
    const sqInt radius = stackIntegerValue(1);
    const sqInt spacing = stackIntegerValue(0);
    const int64_t stride = 8 * int64_t(spacing);
    if (!dotPlacementAccepted(image, stride)) return 0;

    const int32_t width = image.width, height = image.height;
    if (roundDotsBatched() && !sharesMemory(image)) {
        // Each colour is read as its dot is placed; with a source apart from
        // the destination nothing painted later can change it.
        PlacedDot batch[kDotBatch];
        int count = 0;
        placeDots(width, height, stride, [&](int32_t x, int32_t y) {
            batch[count++] = {x, y, image.src[x + int64_t(y) * width] | 0x7F000000u};
            if (count == kDotBatch) {
                roundDotBands(image.dst, width, height, radius, batch, count);
                count = 0;
            }
        });
        roundDotBands(image.dst, width, height, radius, batch, count);
    } else {
        placeDots(width, height, stride, [&](int32_t x, int32_t y) {
            const uint32_t colour = image.src[x + int64_t(y) * width] | 0x7F000000u;
            paintRoundDot(image.dst, width, height, x, y, radius, colour);
        });
    }

    pop(5);
    return 0;
}
