// primitivePointillize2Params: round dots of a given radius, placed with a
// separate spacing, in the colour of the source pixel under each dot's
// centre with alpha bits 24-30 set.
//   receiver srcBits dstBits width radius spacing -> receiver
#include "dot_arguments.h"
#include "dots.h"
#include "export.h"

QTP_EXPORT int primitivePointillize2Params(void) {
    DotImage image = fetchDotImage(4);
    const int32_t radius = integerArgument(1);
    const int32_t spacing = integerArgument(0);
    const int64_t stride = 8 * int64_t(spacing);
    if (!dotPlacementAccepted(image, stride)) return 0;

    paintRoundDots(image.frame, stride, radius, spacing);

    pop(5);
    return 0;
}
