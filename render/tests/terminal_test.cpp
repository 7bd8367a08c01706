// The renderer on a terminal: progress for each phase, what it refuses to
// put on one, and an interrupted run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "fixtures.h"

namespace qtp::render::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

TEST(Terminal, ShowsProgressOnlyThere) {
    const std::string dir = freshFolder();
    const std::string seen = runOnTerminal({"ripples", "--size", "32x24", "--frames", "3", "--out", "o"}, dir);
    EXPECT_THAT(seen, HasSubstr("\rripples: frame 1/3"));
    EXPECT_THAT(seen, HasSubstr("wrote    o/ripples-003.png"));
    // A picture's bytes are not for a terminal.
    int status = 0;
    EXPECT_THAT(runOnTerminal({"squares", "--size", "8x8", "-o", "-"}, dir, "", &status),
                HasSubstr("standard output is a terminal"));
    EXPECT_EQ(2, status);
    // Nor will it wait in silence for a picture typed on one.
    status = 0;
    EXPECT_THAT(runOnTerminal({"squares", "-", "-o", "x.png"}, dir, "", &status),
                HasSubstr("qtp-render: INPUT -: standard input is a terminal; redirect a file or a pipe to it"));
    EXPECT_EQ(2, status);
    EXPECT_FALSE(exists(dir + "/x.png"));
}

// The encoding's progress counts the rows of every file to write, a total
// that stays as it first shows.
TEST(Terminal, EncodingProgressHasOneTotal) {
    const std::string dir = freshFolder();
    const std::string seen =
        runOnTerminal({"picture", "--size", "3000x2000", "--compression", "9", "--out", "p.png"}, dir);
    std::vector<std::string> totals;
    for (size_t at = seen.find("\rencoding: row "); at != std::string::npos;
         at = seen.find("\rencoding: row ", at + 1)) {
        const size_t slash = seen.find('/', at);
        totals.push_back(seen.substr(slash + 1, seen.find_first_not_of("0123456789", slash + 1) - slash - 1));
    }
    ASSERT_THAT(totals, Not(IsEmpty())) << seen;
    for (const std::string &total : totals) EXPECT_EQ("2000", total);
}

TEST(Interrupted, LeavesNoFileBehind) {
    const std::string dir = freshFolder();
    const int pid =
        startRenderer({"ripples", "--size", "200x150", "--frames", "100000", "--save", "1-50", "--out", "frames"}, dir);
    ASSERT_GT(pid, 0);
    // Wait until it has claimed its files, then stop it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (filesIn(dir + "/frames").size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(filesIn(dir + "/frames").size(), 3u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(128 + SIGTERM, waitFor(pid));
    EXPECT_FALSE(exists(dir + "/frames"));
}

// On a terminal: progress for each phase, then, once the run has succeeded,
// the summary; an interrupt says so on a line of its own, and no more.
TEST(Terminal, ShowsEachPhaseAndTheInterrupt) {
    const std::string dir = freshFolder();
    writeWordsPng(dir + "/in.png", 300, 200, fixtureWords(300, 200));
    const std::string seen = runOnTerminal({"demo", "in.png", "--frames", "5", "--out", "o"}, dir);
    for (const char *phase :
         {"\rdecoding: row ", "\rsquares: call 1/60", "\rrounds: call 1/30", "\rripples: frame 1/5"})
        EXPECT_THAT(seen, HasSubstr(phase));
    EXPECT_GT(seen.find("module   "), seen.find("ripples: frame 5/5"));
    EXPECT_GT(seen.find("picture  in.png, 300x200"), seen.find("ripples: frame 5/5"));
    EXPECT_THAT(seen, HasSubstr("wrote    o/ripples.webp"));

    int status = 0;
    const std::string stopped = runOnTerminal({"ripples", "--size", "64x48", "--frames", "100000", "--out", "p"}, dir,
                                              "ripples: frame", &status);
    EXPECT_EQ(128 + SIGINT, status);
    EXPECT_THAT(stopped, HasSubstr("qtp-render: interrupted (SIGINT); nothing written"));
    EXPECT_THAT(stopped, Not(HasSubstr("module   ")));
    EXPECT_FALSE(exists(dir + "/p"));
}

}  // namespace
}  // namespace qtp::render::test
