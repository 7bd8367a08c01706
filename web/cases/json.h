// The few pieces of JSON the cases are written with: strings, bytes as hex,
// lists and numbers.
#ifndef QTP_WEB_CASES_JSON_H
#define QTP_WEB_CASES_JSON_H

#include <cstdint>
#include <string>
#include <vector>

namespace qtp::cases {

inline std::string quoted(const std::string &s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

inline std::string hexBytes(const uint8_t *p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) s += digits[p[i] >> 4], s += digits[p[i] & 15];
    return s;
}

template <class T, class F>
inline std::string list(const std::vector<T> &v, F each) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + each(v[i]);
    return s + "]";
}

inline std::string number(int64_t v) { return std::to_string(v); }

}  // namespace qtp::cases

#endif
