// qtp-web-cases' subcommands, one file each (see main.cpp for what they do).
#ifndef QTP_WEB_CASES_CASES_H
#define QTP_WEB_CASES_CASES_H

#include <string>
#include <vector>

namespace qtp::cases {

int writeTable(const std::string &out);  // table.cpp
int replay(const std::string &request, const std::string &out);  // replay.cpp
int printDefaults(const std::vector<std::string> &sizes);  // defaults.cpp
int bench(const std::vector<std::string> &args);  // bench.cpp

}  // namespace qtp::cases

#endif
