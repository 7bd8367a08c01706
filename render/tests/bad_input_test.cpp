// Bad input of every class: one line on standard error, a non-zero exit
// status, and nothing written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include "fixtures.h"

namespace qtp::render::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Runs the built renderer on command lines and input files that it must refuse, and judges each
// refusal from the outside. A row of the table couples a setup function, which fills a folder,
// with the arguments, the exit status and a piece of the message. The one parameterised test runs
// the setup, lists the folder, starts the renderer there and lists the folder again, so that files
// made by the setup do not count as output. In the table, status 2 goes with a request refused as
// it was put, and status 1 with trouble in the picture, the module, the memory limit or the output
// folder.
struct Bad {
    const char *name;
    // Called with the test's folder before the renderer starts. The names in args are relative to
    // that same folder, so a row's setup and its arguments have to agree on the file name.
    std::function<void(const std::string &dir)> setup;
    // Starts with the command, not with a program name: the empty list of NoCommand is answered
    // with "no command given".
    std::vector<std::string> args;
    int status;
    std::string message;  // part of the one line on standard error
    // Entries of the form NAME=value. The default lets a row end at its message; only
    // ModuleMissing sets one, to point the renderer at a module that does not exist.
    std::vector<std::string> env = {};
};

// Goes through a file in a folder of its own and hands back only the bytes, so a row can cut or
// alter them before it writes them under the name its arguments use.
std::string bigFixture() {  // enough pixel data for several IDAT chunks
    const std::string dir = freshFolder();
    writeWordsPng(dir + "/f.png", 64, 64, fixtureWords(64, 64));
    return readBytes(dir + "/f.png");
}

// Builds a setup that writes one file. The bytes come from a function, not a string, so the
// encoding work is done when the row's test runs and not while the table is being built.
std::function<void(const std::string &)> file(const std::string &name, std::function<std::string()> bytes) {
    // Captured by copy, because the returned function outlives both parameters: it sits in the
    // table long after this call has ended.
    return [=](const std::string &dir) { writeBytes(dir + "/" + name, bytes()); };
}

// For rows that need no file. The test calls setup without checking it, and an empty std::function
// would throw there.
void none(const std::string &) {}

// Several rows sit just past a limit. 65536 x 65536 is 4294967296, one more than 32 bits can hold.
// With a dot size of 1 the widest picture is 32768 + 8 x 1 = 32776, so 32777 is the first width
// refused, and the failure comes on call 1 of 60. In SaveBeyondFrames, frame 5 is valid and 11 is
// not, so one bad entry is enough to refuse the whole list.
const Bad kBad[] = {
    {"MissingFile", none, {"squares", "nope.png", "--out", "o.png"}, 1, "nope.png: cannot open: No such file"},
    {"FolderAsInput",
     [](const std::string &d) { ::mkdir((d + "/pics").c_str(), 0777); },
     {"squares", "pics", "--out", "o.png"},
     1,
     "pics: is a folder, not a PNG or JPEG file"},
    {"NotPng",
     file("notes.txt", [] { return std::string("just some words\n"); }),
     {"squares", "notes.txt", "--out", "o.png"},
     1,
     "notes.txt: not a PNG or JPEG file"},
    {"TruncatedJpeg",
     file("cut.jpg",
          [] {
              const std::string b = jpegBytes(64, 64, fixtureWords(64, 64));
              // The first half still has the marker that starts a JPEG, so the file is recognised
              // and fails as truncated, not as an unknown format.
              return b.substr(0, b.size() / 2);
          }),
     {"squares", "cut.jpg", "--out", "o.png"},
     1,
     "cut.jpg: truncated JPEG: the file ends early"},
    {"CorruptJpeg",
     file("bad.jpg", [] { return std::string("\xFF\xD8\xFF\xD8 a second start of the image"); }),
     {"squares", "bad.jpg", "--out", "o.png"},
     1,
     "bad.jpg: corrupt JPEG: "},
    {"JpegTooLargeForTheModule",
     file("huge.jpg",
          [] {
              // The frame header's height and width set to 65000: refused
              // from the header, before any pixel memory.
              std::string b = jpegBytes(16, 16, fixtureWords(16, 16));
              // Finds the marker of a baseline frame header. A progressive JPEG has FF C2 instead,
              // so this relies on jpegBytes writing a baseline file by default.
              const size_t sof = b.find("\xFF\xC0");
              // After the two marker bytes come a two-byte length and one byte of precision, which
              // puts the height at +5 and the width at +7. Both are big-endian: FD E8 is 253 x 256
              // + 232 = 65000. Replacing two bytes with two keeps all later offsets as they were.
              for (size_t i : {sof + 5, sof + 7}) b.replace(i, 2, "\xFD\xE8");
              return b;
          }),
     {"squares", "huge.jpg", "--out", "o.png"},
     1,
     "huge.jpg: 65000x65000 is too large for the module"},
    {"OutIsAFolder",
     [](const std::string &d) { ::mkdir((d + "/pics").c_str(), 0777); },
     {"squares", "--size", "8x8", "-o", "pics"},
     2,
     "--out pics: is a folder, and squares writes one .png file; give a file name, such as pics/squares.png"},
    {"EmptyFile",
     file("empty.png", [] { return std::string(); }),
     {"squares", "empty.png", "--out", "o.png"},
     1,
     "empty.png: not a PNG or JPEG file"},
    {"TruncatedInPixels",
     file("cut.png",
          [] {
              const std::string b = bigFixture();
              // The cut falls among the pixel data, well after the header, so the size is already
              // known when the data runs out.
              return b.substr(0, b.size() / 2);
          }),
     {"rounds", "cut.png", "--out", "o.png"},
     1,
     "cut.png: truncated PNG"},
    {"TruncatedBeforeEnd",
     file("noend.png",
          [] {
              const std::string b = bigFixture();
              // An empty chunk takes 12 bytes: 4 of length, 4 of type and 4 of checksum. Taking
              // off the closing IEND leaves all the pixel data in place, and the file must still
              // be refused.
              return b.substr(0, b.size() - 12);
          }),
     {"rounds", "noend.png", "--out", "o.png"},
     1,
     "noend.png: truncated PNG"},
    {"ChecksumWrong",
     file("crc.png",
          [] {
              std::string b = bigFixture();
              // Flips a single bit and leaves the length alone, so the chunk's stored checksum no
              // longer fits its contents. The expected message names IDAT, so the middle of the
              // file has to lie in such a chunk; a much smaller fixture could break that.
              b[b.size() / 2] ^= 0x20;
              return b;
          }),
     {"ripples", "crc.png", "--out", "o"},
     1,
     "crc.png: corrupt PNG: IDAT: CRC error"},
    {"CompressedDataBroken",
     file("zlib.png",
          [] {
              const std::string h = headerOnlyPng(4, 4);
              // Takes the closing 12-byte chunk off the header-only file, puts in an IDAT whose
              // contents cannot be decompressed, and closes the file again, so that the broken
              // data is the fault reported and not a missing end.
              return h.substr(0, h.size() - 12) + pngChunk("IDAT", "this is not deflate data") + pngChunk("IEND", "");
          }),
     {"ripples", "zlib.png", "--out", "o"},
     1,
     "zlib.png: corrupt PNG: "},
    {"ZeroWidthHeader",
     file("zero.png", [] { return headerOnlyPng(0, 10); }),
     {"squares", "zero.png", "--out", "o.png"},
     1,
     "zero.png: corrupt PNG: "},
    {"TooManyPixelsForTheModule",
     file("huge.png", [] { return headerOnlyPng(65536, 65536); }),
     {"squares", "huge.png", "--out", "o.png"},
     1,
     "huge.png: 65536x65536 is too large for the module: 4294967296"},
    {"TooWideForTheModule",
     file("wide.png", [] { return headerOnlyPng(1u << 30, 1); }),
     {"squares", "wide.png", "--out", "o.png"},
     1,
     "wide.png: 1073741824x1 is too wide for the module"},
    {"TooLargeForMemory",
     file("big.png", [] { return headerOnlyPng(20000, 20000); }),
     {"ripples", "big.png", "--maxMemory", "1000", "--out", "o"},
     1,
     "--max-memory 1000 is too little for ripples of big.png (20000x20000): it needs about "},
    {"BuiltInTooLargeForTheModule",
     none,
     {"demo", "--size", "50000x50000", "--out", "o"},
     1,
     "the built-in picture: 50000x50000 is too large for the module"},
    {"NotANumber",
     none,
     {"squares", "--dotSize", "abc", "--out", "o.png"},
     2,
     "--dot-size: 'abc' is not a whole number"},
    {"NumberWithJunk", none, {"rounds", "--radius=3px", "--out", "o.png"}, 2, "--radius: '3px' is not a whole number"},
    {"ZeroDotSize",
     none,
     {"squares", "--dotSize", "0", "--out", "o.png"},
     2,
     "--dot-size: 0 is out of range (1 to 1000)"},
    {"NegativeSpacing", none, {"rounds", "--spacing", "-2", "--out", "o.png"}, 2, "--spacing: -2 is out of range"},
    {"HugeFrames",
     none,
     {"ripples", "--frames", "99999999999999999999", "--out", "o"},
     2,
     "--frames: 99999999999999999999 is out of range"},
    {"MissingValue", none, {"squares", "--out", "o.png", "--repeat"}, 2, "--repeat needs a value"},
    {"SaveBeyondFrames",
     none,
     {"ripples", "--frames", "10", "--save", "5,11", "--out", "o"},
     2,
     "--save: frame 11 is beyond the last frame, 10"},
    {"SaveNotAList", none, {"ripples", "--save", "first", "--out", "o"}, 2, "--save: 'first' is not a frame number"},
    {"SheetBeyondFrames",
     none,
     {"ripples", "--frames", "10", "--sheetEvery", "20", "--out", "o"},
     2,
     "--sheet-every: 20 is beyond the last frame, 10"},
    {"BadSize", none, {"picture", "--size", "640", "--out", "o.png"}, 2, "--size: '640' is not WIDTHxHEIGHT"},
    {"ZeroSize", none, {"picture", "--size", "0x10", "--out", "o.png"}, 2, "--size: 0 is out of range"},
    {"BadCanvas",
     none,
     {"squares", "--canvas", "grey", "--out", "o.png"},
     2,
     "--canvas: 'grey' is not white, black or picture"},
    {"OptionOfAnotherEffect",
     none,
     {"squares", "--radius", "3", "--out", "o.png"},
     2,
     "--radius does not apply to squares"},
    {"UnknownOption", none, {"squares", "--colour", "red", "--out", "o.png"}, 2, "unknown option --colour"},
    {"UnknownCommand", none, {"blur", "--out", "o.png"}, 2, "unknown command 'blur'"},
    {"CommandNearMiss", none, {"ripple"}, 2, "unknown command 'ripple' (did you mean ripples?)"},
    {"CommandPrefix", none, {"sq", "--out", "o.png"}, 2, "unknown command 'sq' (did you mean squares?)"},
    {"DemoToADevice",
     none,
     {"demo", "--out", "/dev/null"},
     2,
     "demo writes several files into a folder, and /dev/null is a device"},
    {"LossyAndLossless",
     none,
     {"ripples", "--lossy", "50", "--lossless"},
     2,
     "--lossy and --lossless exclude each other"},
    {"ShortFlagGivenAValue", none, {"picture", "-qx"}, 2, "unknown option -qx"},
    {"FailsAfterTheModuleIsLoaded", none, {"squares", "nope.png", "--out", "o.png"}, 1, "nope.png: cannot open"},
    {"NoCommand", none, {}, 2, "no command given"},
    {"TwoInputs", none, {"squares", "a.png", "b.png", "--out", "o.png"}, 2, "unexpected argument 'b.png'"},
    {"OutUnderAFile",
     file("f", [] { return std::string("x"); }),
     {"picture", "--size", "8x8", "--out", "f/o.png"},
     1,
     "f: cannot create a folder there"},
    {"SquareDotsCannotEnd",
     none,
     {"squares", "--size", "32777x3", "--dotSize", "1", "--out", "o.png"},
     1,
     "primitivePointillize failed on call 1 of 60: a 32777x3 picture is more than 32768 + 8 x dotSize = 32776 "
     "pixels wide: dot centres are drawn below 32768, so the dot placement would never end (use --dotSize 2"},
    {"RoundDotsCannotEnd",
     none,
     {"rounds", "--size", "3x40000", "--spacing", "1", "--out", "o.png"},
     1,
     "primitivePointillize2Params failed on call 1 of 30: a 3x40000 picture is more than 32768 + 8 x spacing = "
     "32776 pixels high"},
    {"DemoFailingHalfWay",
     none,
     {"demo", "--size", "32777x3", "--dotSize", "1", "--out", "renders"},
     1,
     "primitivePointillize failed on call 1 of 60"},
    {"EmptyInput", none, {"squares", "", "--out", "o.png"}, 2, "the INPUT argument is empty"},
    {"OutputExtension", none, {"squares", "--out", "q.jpg"}, 2, "squares writes PNG; give a name ending in .png"},
    {"RipplesToAPng", none, {"ripples", "--out", "r.png"}, 2, "or the animation alone to a name ending in .webp"},
    {"DemoToStandardOutput", none, {"demo", "-o", "-"}, 2, "demo writes several files into a folder"},
    {"NoAnimationToAWebp",
     none,
     {"ripples", "--no-animation", "-o", "r.webp"},
     2,
     "--no-animation leaves nothing to write to r.webp"},
    {"NearMiss", none, {"squares", "--dotsize", "3"}, 2, "unknown option --dotsize (did you mean --dot-size?)"},
    {"AmbiguousPrefix", none, {"ripples", "--s", "3"}, 2, "option --s is ambiguous: --size, --spacing, --save"},
    {"OutputIsTheInput",
     file("victim.png", [] { return bigFixture(); }),
     {"squares", "victim.png", "--out", "victim.png"},
     2,
     "victim.png is the input file victim.png; writing it would destroy the picture"},
    {"DefaultOutputIsTheInput",
     file("squares.png", [] { return bigFixture(); }),
     {"squares", "squares.png"},
     2,
     "squares.png is the input file squares.png"},
    {"ModuleMissing",
     none,
     {"squares", "--size", "8x8", "--out", "o.png"},
     1,
     "cannot load /nonexistent/libQtp.so",
     {"QTP_PLUGIN=/nonexistent/libQtp.so"}},
};

// GoogleTest finds this by the argument's type and prints the row's name when a test fails.
// Without it the struct would be shown as raw bytes.
void PrintTo(const Bad &b, std::ostream *os) { *os << b.name; }

class BadInput : public ::testing::TestWithParam<Bad> {};

// Apart from the setup, the checks are all EXPECT, so a row that goes wrong in several ways
// reports all of them in one run.
TEST_P(BadInput, OneLineNonZeroExitAndNoOutput) {
    const Bad &b = GetParam();
    const std::string dir = freshFolder();
    b.setup(dir);
    // Has to come after the setup and before the run: any earlier and the row's own input would
    // look like output, any later and a stray file would go unnoticed.
    const std::vector<std::string> before = filesIn(dir);
    const RunResult r = runRenderer(b.args, dir, b.env);
    EXPECT_EQ(b.status, r.status);
    EXPECT_THAT(r.err, StartsWith("qtp-render: "));
    EXPECT_THAT(r.err, HasSubstr(b.message));
    // The first newline must also be the last character, which rules out a second line as well as
    // a missing line end. With empty text both sides wrap to the same largest value and agree, so
    // it is the prefix check above that catches a silent failure.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_THAT(r.out, IsEmpty());  // not even the summary's first lines
    EXPECT_EQ(before, filesIn(dir));  // no output, no temporary file, no new folder
}

// The row's name becomes the last part of the test's name, so names in the table must be unique
// and made of letters, digits and underscores, or GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(EveryClass, BadInput, ::testing::ValuesIn(kBad),
                         [](const ::testing::TestParamInfo<Bad> &i) { return std::string(i.param.name); });

}  // namespace
}  // namespace qtp::render::test
