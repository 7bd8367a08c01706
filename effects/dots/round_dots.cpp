// primitivePointillize2Params: round dots of a given radius, placed with a
// separate spacing, in the colour of the source pixel under each dot's
// centre with alpha bits 24-30 set.
//   receiver srcBits dstBits width radius spacing -> receiver
#include "dot_arguments.h"
#include "dots.h"
#include "export.h"

QTP_EXPORT int primitivePointillize2Params(void) {
    DotImage image = fetchDotImage(4);
    const sqInt radius = stackIntegerValue(1);
    const sqInt spacing = stackIntegerValue(0);
    const int64_t stride = 8 * int64_t(spacing);
    if (!dotPlacementAccepted(image, stride)) return 0;

    paintRoundDots(image.frame, stride, int32_t(radius), int32_t(spacing));

    pop(5);
    return 0;
}
