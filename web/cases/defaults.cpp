// qtp-render's size-scaled defaults, for the web page's to be checked
// against (qtp-web-cases defaults): the same rule the renderer applies,
// from the library both link.
#include <cstdio>
#include <string>
#include <vector>

#include "cases.h"
#include "size_defaults.h"

namespace qtp::cases {

// One line for each WIDTH HEIGHT pair: dotSize radius spacing maxDrops.
int printDefaults(const std::vector<std::string> &sizes) {
    for (size_t i = 0; i + 1 < sizes.size(); i += 2) {
        const SizeDefaults d = defaultsFor(uint32_t(std::stoul(sizes[i])), uint32_t(std::stoul(sizes[i + 1])));
        std::printf("%d %d %d %d\n", d.dotSize, d.radius, d.spacing, d.maxDrops);
    }
    return 0;
}

}  // namespace qtp::cases
