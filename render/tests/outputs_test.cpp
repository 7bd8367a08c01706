// Where the renderer writes: each kind of thing that may already sit at the
// output path, and what must become of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "fixtures.h"

namespace qtp::render::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// No hex digit follows \x89 or \x1a, so each escape ends where it should and the string is exactly
// eight bytes long.
const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// With `follow` false a symbolic link is looked at itself instead of what it points to. The call's
// result is not checked: the struct starts zeroed, so for a path that is missing the S_IS... tests
// all answer no and the caller's expectation fails.
struct stat statOf(const std::string &path, bool follow = true) {
    struct stat st {};
    (follow ? ::stat : ::lstat)(path.c_str(), &st);
    return st;
}

// Four pixels for a 2x2 picture, alpha in the top byte: 0x80708090 is half transparent, 0x00A0B0C0
// fully so.
std::vector<uint32_t> tiny() { return {0xFF102030u, 0xFF405060u, 0x80708090u, 0x00A0B0C0u}; }

TEST(OutputPath, AbsentBecomesANewFileUnderTheUmask) {
    const std::string dir = freshFolder();
    const RunResult r = runRenderer({"picture", "--size", "8x8", "--out", "new.png"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    const struct stat st = statOf(dir + "/new.png");
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this expects 0666 & ~022 = 0644.
    EXPECT_EQ(0666 & ~mask, st.st_mode & 07777);
}

// Relative paths through "." and "..", to folders that exist and to one
// that is made on the way.
TEST(OutputPath, RelativePathsThroughDotFoldersAreFollowed) {
    const std::string dir = freshFolder();
    ASSERT_EQ(0, ::mkdir((dir + "/work").c_str(), 0777));
    for (const std::string out : {"../up.png", "./here.png", "./made/in.png", "../work/../work/back.png"}) {
        const RunResult r = runRenderer({"picture", "--size", "8x8", "--out", out}, dir + "/work");
        ASSERT_EQ(0, r.status) << out << ": " << r.err;
        EXPECT_EQ(8u, readOutput(dir + "/work/" + out).width) << out;
    }
}

TEST(OutputPath, ExistingFileIsReplacedAndKeepsItsPermissionBits) {
    const std::string dir = freshFolder();
    // Text that is no PNG, so the decoding at the end can succeed only if the content was really
    // replaced.
    writeBytes(dir + "/old.png", "not a picture yet");
    ::chmod((dir + "/old.png").c_str(), 0600);
    const RunResult r = runRenderer({"picture", "--size", "8x8", "--out", "old.png"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    // 0600 differs from the 0644 a new file gets under the common umask 022, so bits taken from
    // the umask would show here.
    EXPECT_EQ(0600u, statOf(dir + "/old.png").st_mode & 07777);
    EXPECT_EQ(8u, readOutput(dir + "/old.png").width);
}

TEST(OutputPath, SymbolicLinkIsFollowedAndItsTargetReplaced) {
    const std::string dir = freshFolder();
    ::mkdir((dir + "/real").c_str(), 0777);
    writeBytes(dir + "/real/target.png", "old");
    ::chmod((dir + "/real/target.png").c_str(), 0640);
    // The link's text is relative and is resolved from the folder that holds the link, not from
    // the working directory.
    ASSERT_EQ(0, ::symlink("real/target.png", (dir + "/link.png").c_str()));
    const RunResult r = runRenderer({"picture", "--size", "8x8", "--out", "link.png"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    // Looked at without following: a renderer that renamed its output over the link would leave a
    // regular file here.
    EXPECT_TRUE(S_ISLNK(statOf(dir + "/link.png", false).st_mode));
    EXPECT_EQ(0640u, statOf(dir + "/real/target.png").st_mode & 07777);
    EXPECT_EQ(8u, readOutput(dir + "/real/target.png").width);
    EXPECT_EQ((std::vector<std::string>{"link.png", "real"}), filesIn(dir));  // no temporary file left beside
    EXPECT_EQ(std::vector<std::string>{"target.png"}, filesIn(dir + "/real"));
}

// Reads everything written to a FIFO or a terminal's other side on a thread
// of its own while the renderer runs.
class Reader {
public:
    explicit Reader(
        std::function<int()> open, std::function<void()> release = [] {})
        : release_(std::move(release)), thread_([this, open] {
              const int fd = open();
              opened_ = true;
              char buf[65536];
              for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) bytes_.append(buf, size_t(n));
              if (fd >= 0) ::close(fd);
          }) {}
    // Call once the renderer has ended. A renderer that ended without
    // opening its output would leave the reader in its open for ever:
    // `release` lets it go, tried until the reader is out of its open.
    std::string finish() {
        while (!opened_) {
            release_();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread_.join();
        return bytes_;
    }

private:
    std::string bytes_;
    std::atomic<bool> opened_{false};
    std::function<void()> release_;
    std::thread thread_;
};

// A reader of the FIFO at `path`, released by opening it for writing
// ourselves and closing it again: the reader then sees an empty stream.
Reader fifoReader(const std::string &path) {
    return Reader([path] { return ::open(path.c_str(), O_RDONLY); },
                  [path] {
                      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                      if (fd >= 0) ::close(fd);
                  });
}

TEST(OutputPath, FifoIsWrittenInPlaceStreaming) {
    const std::string dir = freshFolder(), fifo = dir + "/pipe.png";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    Reader reader = fifoReader(fifo);
    const RunResult r = runRenderer({"picture", "--size", "8x8", "--out", "pipe.png"}, dir);
    const std::string bytes = reader.finish();
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    EXPECT_THAT(bytes, StartsWith(kPngSignature));
    writeBytes(dir + "/copy.png", bytes);
    EXPECT_EQ(8u, readOutput(dir + "/copy.png").width);
}

// Any name will do for a FIFO: it is not a file whose kind the name tells.
TEST(OutputPath, FifoTakesAnyName) {
    const std::string dir = freshFolder(), fifo = dir + "/pipe";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    Reader reader = fifoReader(fifo);
    const RunResult r = runRenderer({"squares", "--size", "8x8", "-o", "pipe"}, dir);
    EXPECT_THAT(reader.finish(), StartsWith(kPngSignature));
    EXPECT_EQ(0, r.status) << r.err;
}

// A run that fails before it opens its FIFO (here the module does not load)
// fails the test at once instead of leaving it waiting for a writer.
TEST(OutputPath, FifoOfARunThatFailsEarlyIsNeverOpened) {
    const std::string dir = freshFolder(), fifo = dir + "/pipe.png";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    Reader reader = fifoReader(fifo);
    const RunResult r =
        runRenderer({"picture", "--size", "8x8", "--out", "pipe.png"}, dir, {"QTP_PLUGIN=/nonexistent/libQtp.so"});
    EXPECT_THAT(reader.finish(), IsEmpty());
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
}

TEST(OutputPath, PseudoTerminalStaysATerminal) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(0, ::openpty(&master, &slave, name, nullptr, nullptr));
    const std::string dir = freshFolder();
    // The reader takes over the master side and closes it when it is done; the test closes only
    // the slave.
    Reader reader([&] { return master; });
    const RunResult r = runRenderer({"picture", "--size", "4x4", "--out", name}, dir);
    EXPECT_TRUE(S_ISCHR(statOf(name).st_mode));
    ::close(slave);  // the reader then sees the end
    const std::string bytes = reader.finish();
    ASSERT_EQ(0, r.status) << r.err;
    // Only the letters are looked for: a terminal in its default mode turns \n into \r\n on
    // output, so the full signature does not survive.
    EXPECT_THAT(bytes, HasSubstr("PNG"));
}

TEST(OutputPath, DeviceNodeIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    const std::string dir = freshFolder(), node = dir + "/null.png";
    // The null device's numbers, in a temporary folder: nothing real is touched.
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod refused here";
    if (::access(node.c_str(), W_OK) != 0 || ::open(node.c_str(), O_WRONLY) < 0)
        GTEST_SKIP() << "device nodes cannot be opened on this file system";
    const RunResult r = runRenderer({"picture", "--size", "8x8", "--out", node}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(S_ISCHR(statOf(node).st_mode));
    // The device numbers are compared too, so a different node put in its place would be noticed.
    EXPECT_EQ(makedev(1, 3), statOf(node).st_rdev);
    EXPECT_EQ(std::vector<std::string>{"null.png"}, filesIn(dir));
}

TEST(OutputPath, DashIsStandardOutputAndTheSummaryMovesToStandardError) {
    const std::string dir = freshFolder();
    const RunResult r = runRenderer({"squares", "--size", "8x8", "-o", "-"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_THAT(r.out, StartsWith(kPngSignature));
    EXPECT_THAT(r.err, HasSubstr("wrote    -  8x8 RGB"));
    EXPECT_THAT(filesIn(dir), IsEmpty());

    const RunResult a = runRenderer({"ripples", "--size", "8x8", "--frames", "3", "-o", "-"}, dir);
    ASSERT_EQ(0, a.status) << a.err;
    EXPECT_EQ("RIFF", a.out.substr(0, 4));
    // A RIFF file has four bytes of length between its tag and the form name, so WEBP starts at
    // offset 8.
    EXPECT_EQ("WEBP", a.out.substr(8, 4));
}

TEST(OutputPath, TheInputItselfIsRefusedUnlessForced) {
    const std::string dir = freshFolder();
    writeWordsPng(dir + "/victim.png", 2, 2, tiny());
    const std::string before = readBytes(dir + "/victim.png");
    ASSERT_EQ(0, ::symlink("victim.png", (dir + "/alias.png").c_str()));
    // The same file under three spellings: its name, a path with a redundant dot, and a link.
    // Comparing the texts of the paths would catch only the first.
    for (const char *out : {"victim.png", "./victim.png", "alias.png"}) {
        const RunResult r = runRenderer({"squares", "victim.png", "--out", out}, dir);
        EXPECT_EQ(2, r.status) << out;
        EXPECT_THAT(r.err, HasSubstr("is the input file victim.png")) << out;
        EXPECT_EQ(before, readBytes(dir + "/victim.png")) << out;
    }
    const RunResult forced = runRenderer({"squares", "victim.png", "--out", "victim.png", "--force"}, dir);
    ASSERT_EQ(0, forced.status) << forced.err;
    // Changed bytes show that --force really wrote over the input.
    EXPECT_NE(before, readBytes(dir + "/victim.png"));
}

TEST(OutputPath, UnwritableFolderFailsBeforeAnyWork) {
    const std::vector<std::string> nobody = asNobody();
    if (nobody.empty()) GTEST_SKIP() << "needs root and setpriv to run as nobody";
    const std::string dir = freshFolder();
    ::chmod(dir.c_str(), 0755);  // nobody may enter, not write
    // The prefix that switches the user comes first, and the renderer with its arguments follows
    // it.
    std::vector<std::string> command = nobody;
    // A run that would take minutes: the refusal must come first.
    for (const char *a : {QTP_RENDER_PROGRAM, "ripples", "--size", "4000x3000", "--frames", "100000", "--out", "."})
        command.push_back(a);
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = runCommand(command, dir);
    // The bound is generous for a start-up and a refusal, yet far below the time the frames would
    // need.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(1, r.status);
    EXPECT_THAT(r.err, HasSubstr("cannot write: Permission denied"));
    EXPECT_THAT(r.out, IsEmpty());  // not even the module line: nothing was started
    EXPECT_THAT(filesIn(dir), IsEmpty());
}

TEST(OutputPath, ReadOnlyFileIsReplacedKeepingItsBits) {
    // Replacing goes through the folder, as mv does, so a read-only file in
    // a folder the user may write is replaced, keeping its read-only bits.
    const std::string dir = freshFolder();
    writeBytes(dir + "/ro.png", "old");
    ::chmod((dir + "/ro.png").c_str(), 0444);
    const RunResult r = runRenderer({"picture", "--size", "8x8", "--out", "ro.png"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0444u, statOf(dir + "/ro.png").st_mode & 07777);
}

}  // namespace
}  // namespace qtp::render::test
