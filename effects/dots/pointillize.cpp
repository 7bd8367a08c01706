// primitivePointillize: square dots in the colour of the source pixel under
// each dot's centre, alpha byte 0x0F.
//   receiver srcBits dstBits width dotSize -> receiver
#include "dot_arguments.h"
#include "dots.h"
#include "export.h"
#include "placement.h"

QTP_EXPORT int primitivePointillize(void) {
    DotImage image = fetchDotImage(3);
    const sqInt dotSize = stackIntegerValue(0);
    const int64_t stride = 8 * int64_t(dotSize);
    if (!dotPlacementAccepted(image, stride)) return 0;

    const int32_t half = dotSize >> 1;
    const int32_t width = image.width, height = image.height;
    placeDots(width, height, stride, [&](int32_t x, int32_t y) {
        const uint32_t colour = (image.src[x + int64_t(y) * width] & 0x00FFFFFFu) | 0x0F000000u;
        paintSquareDot(image.dst, width, height, x, y, half, colour);
    });

    pop(4);
    return 0;
}
