// Test names made of parameters. GoogleTest takes only letters, digits and
// underscores in a name, so a negative number is spelled with "minus".
#pragma once

#include <cstdint>
#include <string>

namespace qtp::test {

inline std::string numberName(int64_t value) {
    const std::string digits = std::to_string(value);
    return digits[0] == '-' ? "minus" + digits.substr(1) : digits;
}

}  // namespace qtp::test
