// primitivePointillize: square dots in the colour of the source pixel under
// each dot's centre, alpha byte 0x0F.
//   receiver srcBits dstBits width dotSize -> receiver
#include "dot_arguments.h"
#include "dots.h"
#include "export.h"

QTP_EXPORT int primitivePointillize(void) {
    DotImage image = fetchDotImage(3);
    const int32_t dotSize = integerArgument(0);
    const int64_t stride = 8 * int64_t(dotSize);
    if (!dotPlacementAccepted(image, stride)) return 0;

    paintSquareDots(image.frame, stride, dotSize >> 1);

    pop(4);
    return 0;
}
