// The command line as image tools have it, defaults that follow the
// picture's size, --background, the animation and the installed program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "fixtures.h"
#include "loaded_module.h"
#include "version.h"

namespace qtp::render::test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// --- conventions ------------------------------------------------------------

struct Convention {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char *name;
    std::vector<std::string> args;
    std::string out;  // part of standard output
    std::string file;  // a file the run must have written, or ""
    // A name within the test's folder; when it is empty the program reads /dev/null.
    std::string input = "";  // standard input, from this fixture file
};

// googletest finds this by argument-dependent lookup and shows the name in its messages, where it
// would otherwise dump the struct's bytes.
void PrintTo(const Convention &c, std::ostream *os) { *os << c.name; }

// The rows are registered as Table/Conventions, so the plain TEST(Conventions, ...) cases below
// form a suite of their own despite the shared name.
class Conventions : public ::testing::TestWithParam<Convention> {};

// Runs one row in a folder of its own that holds two small pictures. Their sizes, 3x2 and 2x2, are
// what the rows that read them expect to see in the output, so change both together.
TEST_P(Conventions, Work) {
    const Convention &c = GetParam();
    const std::string dir = freshFolder();
    writeWordsPng(dir + "/in.png", 3, 2,
                  {0xFF000000u, 0xFF112233u, 0xFFFFFFFFu, 0xFF808080u, 0xFF010203u, 0xFFABCDEFu});
    // The leading dash makes this name look like an option, which is what the row with "--" is
    // about.
    writeWordsPng(dir + "/-odd.png", 2, 2, {0xFF000000u, 0xFF112233u, 0xFFFFFFFFu, 0xFF808080u});
    // Calls runCommand() and puts the program's path in front itself, because runRenderer() has no
    // parameter for standard input.
    const RunResult r = runCommand(
        [&] {
            std::vector<std::string> all{QTP_RENDER_PROGRAM};
            all.insert(all.end(), c.args.begin(), c.args.end());
            return all;
        }(),
        dir, {}, c.input.empty() ? "" : dir + "/" + c.input);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.out));
    if (!c.file.empty()) {
        EXPECT_TRUE(exists(dir + "/" + c.file)) << c.file;
    }
}

// The expected texts are fragments, but chosen to be strict: the comma in "dot-size 3," rules out
// 30, a leading newline ties the text to the start of a line, and "module   /" asks for an
// absolute path. A row that writes to a device leaves the file empty, since there is nothing to
// look for in the test's folder.
const Convention kConventions[] = {
    {"Version", {"--version"}, "qtp-render ", ""},
    {"VersionNamesTheModuleAndItsBuild", {"--version"}, "\nmodule   /", ""},
    {"ShortHelp", {"-h"}, "Usage: qtp-render COMMAND", ""},
    {"ShortOut", {"squares", "--size", "8x8", "-o", "a.png"}, "wrote    a.png", "a.png"},
    {"ShortOutJoined", {"squares", "--size", "8x8", "-oa.png"}, "wrote    a.png", "a.png"},
    {"Prefix", {"squares", "--size", "8x8", "--dot", "3", "-o", "a.png"}, "dot-size 3,", "a.png"},
    {"CamelCaseStillWorks",
     {"squares", "--size", "8x8", "--dotSize", "3", "--keepAlpha", "-o", "a.png"},
     "dot-size 3,",
     "a.png"},
    {"ValueAfterEquals", {"squares", "--size=8x8", "--dot-size=3", "-o", "a.png"}, "dot-size 3,", "a.png"},
    {"DashDashEndsOptions", {"picture", "-o", "b.png", "--", "-odd.png"}, "picture  -odd.png, 2x2", "b.png"},
    {"DashReadsStandardInput", {"picture", "-", "-o", "c.png"}, "picture  standard input, 3x2", "c.png", "in.png"},
    {"Verbose", {"picture", "--size", "8x8", "-v", "-o", "a.png"}, "\ntime     ", "a.png"},
    {"UppercaseExtension", {"picture", "--size", "8x8", "-o", "A.PNG"}, "wrote    A.PNG", "A.PNG"},
    {"ShortOptionsTogether", {"picture", "--size", "8x8", "-vo", "a.png"}, "\ntime     ", "a.png"},
    {"ShortOptionsTogetherWithTheValueJoined", {"picture", "--size", "8x8", "-voa.png"}, "wrote    a.png", "a.png"},
    {"RipplesAnimationToADevice",
     {"ripples", "--size", "8x8", "--frames", "2", "-o", "/dev/null"},
     "wrote    /dev/null  8x8 WebP, 2 frames, ",
     ""},
    {"OneFrame", {"ripples", "--size", "8x8", "--frames", "1", "-o", "a.webp"}, "WebP, 1 frame, ", "a.webp"},
    {"OneCall", {"squares", "--size", "8x8", "--repeat", "1", "-o", "a.png"}, ", 1 call on a white canvas", "a.png"},
    {"RipplesAnimationAlone",
     {"ripples", "--size", "8x8", "--frames", "2", "-o", "anim.webp"},
     "wrote    anim.webp",
     "anim.webp"},
};

INSTANTIATE_TEST_SUITE_P(Table, Conventions, ::testing::ValuesIn(kConventions),
                         [](const ::testing::TestParamInfo<Convention> &i) { return std::string(i.param.name); });

TEST(Conventions, QuietWritesNoSummary) {
    const std::string dir = freshFolder();
    // The quiet option alone, joined with -o, and after -v, where it has to win. In each row
    // args[3] is the spelling under test, hence its use in the messages, and the last argument is
    // the picture that must still be written.
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"picture", "--size", "8x8", "-q", "-o", "a.png"},
                                               {"picture", "--size", "8x8", "-qo", "b.png"},
                                               {"picture", "--size", "8x8", "-vq", "-o", "c.png"}}) {
        const RunResult r = runRenderer(args, dir);
        ASSERT_EQ(0, r.status) << args[3] << ": " << r.err;
        EXPECT_THAT(r.out, IsEmpty()) << args[3];
        EXPECT_TRUE(exists(dir + "/" + args.back())) << args[3];
    }
}

// Text that cannot reach standard output is a failure: exit status 1 and a
// message, not a lost summary. A full disk and a reader that has gone are
// alike; once the pictures are in place, the message says which they are.
TEST(Conventions, AWriteErrorOnStandardOutputFails) {
    const std::string dir = freshFolder();
    // Writes to /dev/full fail with "No space left on device". The shell is there for the
    // redirection: the word after its script becomes $0, which passes the program's path without
    // quoting trouble, and exec makes the status the program's own.
    for (const char *args : {"--help", "--version", "picture --size 8x8 -o a.png"}) {
        const RunResult r =
            runCommand({"/bin/sh", "-c", std::string("exec \"$0\" ") + args + " > /dev/full", QTP_RENDER_PROGRAM}, dir);
        EXPECT_EQ(1, r.status) << args;
        EXPECT_THAT(r.err, HasSubstr("qtp-render: standard output: cannot write: No space left on device")) << args;
        // The first newline is also the last character, so the message is a single line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
    // Here the picture is finished before the summary fails, so the message has to name it as
    // well.
    EXPECT_THAT(
        runCommand({"/bin/sh", "-c", "exec \"$0\" picture --size 8x8 -o b.png > /dev/full", QTP_RENDER_PROGRAM}, dir)
            .err,
        HasSubstr("No space left on device; the run had written b.png\n"));
    // The run reports failure, yet the picture it names is complete and readable.
    EXPECT_EQ(8u, readOutput(dir + "/b.png").width);

    struct Closed {
        std::vector<std::string> args;
        std::string message;
    };
    // Three situations: text alone, a summary after files were written, and a picture that itself
    // goes to standard output. The second has to count its files in the message; the others have
    // none to name.
    for (const Closed &c : std::vector<Closed>{
             {{"--help"}, "qtp-render: standard output: cannot write: Broken pipe\n"},
             {{"demo", "--size", "16x12", "--frames", "2", "-o", "d"},
              "qtp-render: standard output: cannot write: Broken pipe; the run had written 6 files in d\n"},
             {{"squares", "--size", "8x8", "-o", "-"}, "qtp-render: standard output: cannot write: Broken pipe\n"}}) {
        const RunResult r = runIntoClosedPipe(c.args, dir);
        EXPECT_EQ(1, r.status) << c.args[0];  // not 141, death by SIGPIPE
        // Compares the whole of standard error, so any additional line fails the test too.
        EXPECT_EQ(c.message, r.err);
    }
}

// --version names the file it loads, as the loader finds it, and what the
// CPU offers; which kernel the module takes of that is the module's own
// choice, made at each call, so none is claimed.
TEST(Version, NamesTheModuleFileAndTheCpuFeatures) {
    const std::string dir = freshFolder();
    const std::string module = qtp::LoadedModule::defaultPath();
    const std::string folder = module.substr(0, module.rfind('/'));
    // Spells the same file in a detour: /b/lib/m.so becomes /b/lib/../lib/./m.so. The output must
    // show the canonical path, so merely echoing the variable would fail.
    const std::string roundabout =
        folder + "/../" + folder.substr(folder.rfind('/') + 1) + "/." + module.substr(module.rfind('/'));
    const RunResult r = runRenderer({"--version"}, dir, {"QTP_PLUGIN=" + roundabout});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\nmodule   " + std::filesystem::canonical(module).string() + "\n"));
    // At least one feature has to follow the label, beginning with a capital letter.
    EXPECT_THAT(r.out, ContainsRegex("\ncpu      [A-Z]"));
    EXPECT_THAT(r.out, Not(HasSubstr("kernel")));
    EXPECT_THAT(r.out, Not(HasSubstr("ripples take")));
    // A bare name is the loader's to look up: shown as given, with why it
    // does not load when it does not.
    const RunResult missing = runRenderer({"--version"}, dir, {"QTP_PLUGIN=libQtp.so"});
    // A module that does not load is told in the text and does not make --version fail.
    EXPECT_EQ(0, missing.status);
    EXPECT_THAT(missing.out, HasSubstr("\nmodule   libQtp.so, which does not load (cannot load libQtp.so: "));
}

TEST(Help, ListsEveryOptionWithItsDefaultAndRangeWithin80Columns) {
    const RunResult r = runRenderer({"--help"}, freshFolder());
    ASSERT_EQ(0, r.status);
    struct Listed {
        const char *option;
        const char *range;  // "" for options without a number
    };
    // An option without a number has an empty range, which is found in any text, so for those the
    // check comes down to the default.
    for (const Listed &l : std::vector<Listed>{{"size", "1-1073741823"},
                                               {"background", ""},
                                               {"dot-size", "1-1000"},
                                               {"radius", "1-1000"},
                                               {"spacing", "1-1000"},
                                               {"repeat", "1-100000"},
                                               {"canvas", ""},
                                               {"max-drops", "1-32768"},
                                               {"frames", "1-100000"},
                                               {"save", ""},
                                               {"fps", "1-100"},
                                               {"lossy", "0-100"},
                                               {"sheet-every", "1-100000"},
                                               {"sheet-columns", "1-1000"},
                                               {"sheet-scale", "1-64"},
                                               {"out", ""},
                                               {"compression", "0 "},
                                               {"keep-alpha", ""},
                                               {"max-memory", "1-1099511627776"}}) {
        // The entry: its line, starting "  -x, --option" or "      --option", and
        // the lines indented under it.
        std::string entry;
        // Walks through the help line by line. Text after the last newline is not looked at, as no
        // further newline ends it.
        for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = r.out.substr(start, end - start);
            const size_t indent = line.find_first_not_of(' ');
            // A heading is indented by at most 6 columns and has the option's name followed by a
            // space or the end of the line, so a longer name with the same beginning is not
            // mistaken for it. The indent also rules out explanations that mention the option.
            const bool head = indent != std::string::npos && indent <= 6 && line[indent] == '-' &&
                              (line.find("--" + std::string(l.option) + " ") != std::string::npos ||
                               line.size() == line.find("--" + std::string(l.option)) + 2 + std::strlen(l.option));
            // Lines indented by 24 columns continue the entry once it has begun; the first other
            // line ends the search. They are joined with blanks so that the checks see the entry
            // as one text.
            if (head || (!entry.empty() && line.rfind(std::string(24, ' '), 0) == 0))
                entry += line + " ";
            else if (!entry.empty())
                break;
        }
        // Stops here when the option is not listed, because the checks below would say nothing
        // useful about an empty entry.
        ASSERT_FALSE(entry.empty()) << l.option;
        EXPECT_THAT(entry, HasSubstr("[default: ")) << l.option;
        EXPECT_THAT(entry, HasSubstr(l.range)) << l.option;
    }
    // The newline and two spaces find the command at the head of its own line, not a mention in
    // running text.
    for (const char *command : {"demo", "squares", "rounds", "ripples", "picture"})
        EXPECT_THAT(r.out, HasSubstr(std::string("\n  ") + command + " "));
    // The difference is the length without the newline. It counts bytes, which equal columns as
    // long as the help is plain ASCII.
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << r.out.substr(start, end - start);
}

// --- defaults from the picture's size --------------------------------------------

TEST(Defaults, ScaleWithThePictureAndArePrinted) {
    // Runs each command at several sizes and compares the summary's note on the options it chose
    // itself. Naming the option explicitly must make the note disappear. The sizes 479x479 and
    // 480x480 must agree, which pins the absence of a jump between them.
    const std::string dir = freshFolder();
    struct Case {
        std::vector<std::string> args;
        std::string line;  // the summary's note, "" for none
    } cases[] = {
        {{"squares", "--size", "480x320"}, "defaults dot-size 2 (scaled to the picture)"},
        {{"squares", "--size", "1600x960"}, "defaults dot-size 6 (scaled to the picture)"},
        {{"rounds", "--size", "1600x960"}, "defaults radius 12, spacing 9 (scaled to the picture)"},
        {{"ripples", "--size", "960x640", "--frames", "2"}, "defaults max-drops 384 (scaled to the picture)"},
        {{"squares", "--size", "1600x960", "--dot-size", "2"}, ""},
        // Smoothly: no jump between neighbouring sizes, never below the built-in picture's.
        {{"squares", "--size", "479x479"}, "defaults dot-size 3 (scaled to the picture)"},
        {{"squares", "--size", "480x480"}, "defaults dot-size 3 (scaled to the picture)"},
        {{"rounds", "--size", "64x40"}, "defaults radius 4, spacing 3 (scaled to the picture)"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        // Ripples gets a folder name and the others a picture's name. Since args[0] and args[2]
        // are the command and its size, keep that order in the table: the choice here and the
        // messages below depend on it.
        args.insert(args.end(), {"--compression", "0", "-o", c.args[0] == "ripples" ? "r" : "x.png"});
        const RunResult r = runRenderer(args, dir);
        ASSERT_EQ(0, r.status) << r.err;
        if (c.line.empty())
            EXPECT_THAT(r.out, Not(HasSubstr("defaults"))) << c.args[2];
        else
            EXPECT_THAT(r.out, HasSubstr("\n" + c.line + "\n")) << c.args[2];
    }
}

// --- background -------------------------------------------------------------

TEST(Background, CompositesAlphaOverTheColourOrKeepsTheRawWords) {
    const std::string dir = freshFolder();
    // The four alpha bytes are 0, 0x80, 0xFF and 0x40: fully transparent, two in between and
    // opaque. The transparent word has a colour too, which must vanish over a background and
    // survive without one.
    const std::vector<uint32_t> words = {0x00123456u, 0x80FF0000u, 0xFF00FF00u, 0x40102030u};
    writeWordsPng(dir + "/in.png", 2, 2, words);
    struct Case {
        const char *background;
        // Wider than a colour so that -1 cannot be mistaken for one; black is 0.
        int64_t rgb;  // -1: none
    } cases[] = {{nullptr, 0xFFFFFF}, {"white", 0xFFFFFF}, {"black", 0}, {"#204060", 0x204060}, {"none", -1}};
    // A null background leaves the option out, and the expected white shows what the default is.
    for (const Case &c : cases) {
        std::vector<std::string> args{"picture", "in.png", "--keep-alpha", "-o", "out.png"};
        if (c.background) args.insert(args.end(), {"--background", c.background});
        const RunResult r = runRenderer(args, dir);
        ASSERT_EQ(0, r.status) << r.err;
        std::vector<uint32_t> expected;
        for (uint32_t w : words) {
            // Without a background the file must hold the input words bit for bit, alpha included.
            if (c.rgb < 0) {
                expected.push_back(w);
                continue;
            }
            // Mixes in floating point and rounds halves up. For 0x80FF0000 over #204060, a is 128
            // / 255: red is 128 + 15.9 = 143.9, so 144; green is 31.9, so 32; blue is 47.8, so 48.
            // The expected word is 0xFF902030.
            const double a = (w >> 24) / 255.0;
            uint32_t out = 0xFF000000u;
            for (int ch = 0; ch < 3; ++ch) {
                // ch counts from the lowest byte, so 0 is blue and 2 is red, for picture and
                // background alike.
                const double fg = w >> (8 * ch) & 0xFF, bg = uint32_t(c.rgb) >> (8 * ch) & 0xFF;
                out |= uint32_t(std::floor(fg * a + bg * (1 - a) + 0.5)) << (8 * ch);
            }
            expected.push_back(out);
        }
        // There is no tolerance: the program's rounding has to agree with the formula above in
        // every channel.
        EXPECT_EQ(expected, readOutput(dir + "/out.png").words) << (c.background ? c.background : "default");
        if (c.rgb >= 0) {
            EXPECT_THAT(r.out, HasSubstr("alpha composited over"));
        }
    }
}

// --- the animation ----------------------------------------------------------

struct Frames {
    // All zero when the bytes could not be opened as an animation, so a test's check of count or
    // size fails rather than the decoder.
    uint32_t width = 0, height = 0, count = 0;
    std::vector<std::vector<uint32_t>> words;
    // Milliseconds from the start to the end of each frame's display.
    std::vector<int> timestamps;
};

// Decodes into words of the same layout as readOutput(), so frames and saved pictures can be
// compared directly. The decoder hands out whole canvases, even where the file stores just the
// part that changed.
Frames decodeAnimation(const std::string &bytes) {
    Frames f;
    // Refers to the memory of `bytes` without copying it, so the string must live until the
    // decoder is deleted.
    WebPData data{reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    // Fills in the defaults and must come first, or it would undo the colour mode chosen next.
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder *dec = WebPAnimDecoderNew(&data, &options);
    if (!dec) return f;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(dec, &info);
    f.width = info.canvas_width;
    f.height = info.canvas_height;
    f.count = info.frame_count;
    while (WebPAnimDecoderHasMoreFrames(dec)) {
        uint8_t *rgba = nullptr;
        int timestamp = 0;
        // A frame that cannot be decoded ends the loop, leaving `words` shorter than `count`.
        // Tests that compare pictures therefore check the size of `words` first.
        if (!WebPAnimDecoderGetNext(dec, &rgba, &timestamp)) break;
        std::vector<uint32_t> w;
        for (size_t i = 0; i < size_t(f.width) * f.height; ++i) {
            const uint8_t *p = rgba + 4 * i;
            // The buffer belongs to the decoder and is overwritten by the next frame, so the
            // pixels are copied out here.
            w.push_back(uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
        f.words.push_back(w);
        f.timestamps.push_back(timestamp);
    }
    WebPAnimDecoderDelete(dec);
    return f;
}

// Saves the frames as PNG files beside the lossless animation and compares the two pixel by pixel.
// It thereby checks the order of the frames as well as their content.
TEST(Animation, LosslessFramesAreTheSavedFramesAtTheChosenRate) {
    const std::string dir = freshFolder();
    const RunResult r = runRenderer(
        {"ripples", "--size", "37x23", "--frames", "8", "--save", "all", "--fps", "10", "--lossless", "-o", "a"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    const Frames f = decodeAnimation(readBytes(dir + "/a/ripples.webp"));
    EXPECT_EQ(37u, f.width);
    EXPECT_EQ(23u, f.height);
    // The first count is what the file declares, the second what could be decoded; the loop
    // indexes by the latter.
    ASSERT_EQ(8u, f.count);
    ASSERT_EQ(8u, f.words.size());
    for (int i = 0; i < 8; ++i) {
        char name[32];
        // File names count from 1 and vectors from 0, so ripples-001.png belongs to words[0].
        std::snprintf(name, sizeof name, "/a/ripples-%03d.png", i + 1);
        EXPECT_EQ(readOutput(dir + name).words, f.words[size_t(i)]) << "frame " << i + 1;
        EXPECT_EQ(100 * (i + 1), f.timestamps[size_t(i)]);  // each frame ends a tenth of a second later
    }
    // The comparisons above would also hold for a picture that stands still; this one shows that
    // it moves.
    EXPECT_NE(f.words.front(), f.words.back());

    // With --keep-alpha the alpha bytes and the colours under them come through.
    ASSERT_EQ(0, runRenderer({"ripples", "--size", "37x23", "--frames", "3", "--save", "all", "--keep-alpha",
                              "--lossless", "-o", "k"},
                             dir)
                     .status);
    const Frames k = decodeAnimation(readBytes(dir + "/k/ripples.webp"));
    ASSERT_EQ(3u, k.words.size());
    // The third and last saved frame, compared with its alpha bytes and not just its colours.
    EXPECT_EQ(readOutput(dir + "/k/ripples-003.png").words, k.words[2]);
}

// Encodes the same 6 frames twice, losslessly and at quality 50. Size alone would not do: an
// animation that had lost frames would be smaller too, so the frames are counted as well.
TEST(Animation, LossyIsSmallerAndHasEveryFrame) {
    const std::string dir = freshFolder();
    ASSERT_EQ(0,
              runRenderer({"ripples", "--size", "160x100", "--frames", "6", "--lossless", "-o", "lossless.webp"}, dir)
                  .status);
    ASSERT_EQ(0,
              runRenderer({"ripples", "--size", "160x100", "--frames", "6", "--lossy", "50", "-o", "lossy.webp"}, dir)
                  .status);
    const std::string lossless = readBytes(dir + "/lossless.webp"), lossy = readBytes(dir + "/lossy.webp");
    EXPECT_LT(lossy.size(), lossless.size());
    EXPECT_EQ(6u, decodeAnimation(lossy).count);
}

// --- what a photo costs --------------------------------------------------------

// A real photo (a cat, 451x300, CC0 by its photographer, Stefan van der Walt),
// as Debian's python3-skimage ships it: photos are what the animation's
// defaults are for, and they compress unlike generated pictures.
const std::string kPhoto = std::string(QTP_RENDER_TEST_DATA) + "/chelsea.png";

// Under AddressSanitizer the program's memory is its shadow and quarantine
// as much as its own: its peak says nothing about the renderer's plan.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakMemoryIsTheProgramsOwn = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// This has an #if of its own because a compiler without __has_feature could not parse the call,
// even after a defined() in the same condition.
constexpr bool kPeakMemoryIsTheProgramsOwn = false;
#else
constexpr bool kPeakMemoryIsTheProgramsOwn = true;
#endif
#else
constexpr bool kPeakMemoryIsTheProgramsOwn = true;
#endif

// The mean difference of two pictures' channels, 0 to 255.
double meanDifference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    // Needs a picture with at least one pixel, and `b` no shorter than `a`, because pixels are
    // paired by index.
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 24; c += 8) sum += std::abs(int(a[i] >> c & 0xFF) - int(b[i] >> c & 0xFF));
    // The shifts 0, 8 and 16 leave alpha out, hence three channels a pixel. For one pixel,
    // 0xFF000000 against 0xFF000003 gives 3 / 3 = 1.
    return sum / (3.0 * double(a.size()));
}

// Gives the photo and an output folder and leaves the rest to the defaults, then checks the
// animation's size, the memory used, the last frame and the sizes printed in the summary.
TEST(Photo, TheDefaultAnimationIsSmallStillShowsTheRipplesAndEveryFileSaysItsSize) {
    const std::string dir = freshFolder();
    const RunResult r = runRenderer({"ripples", kPhoto, "-o", "r"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    // 5 MB for a 720x477 photo's 60 frames, in proportion to this one's size;
    // lossless it is over 10 MB.
    const std::string animation = readBytes(dir + "/r/ripples.webp");
    // The bound comes to 5,000,000 * 135,300 / 343,440, about 1.97 million bytes.
    EXPECT_LT(double(animation.size()), 5e6 * (451.0 * 300) / (720.0 * 477));
    // The encoders' frames and files held within bounds: about 25 MiB (80
    // when every frame was lossless and all of them encoded at once).
    if (kPeakMemoryIsTheProgramsOwn) {
        EXPECT_LT(r.peakMiB, 48);
    }
    // The last frame shows the ripples: it is closer to the module's frame
    // than to the photo the ripples displace.
    const Frames f = decodeAnimation(animation);
    ASSERT_EQ(60u, f.words.size());
    // Frame 60 was saved as a PNG, which gives an exact picture to measure the lossy one against.
    // The comparison counts on the run keeping the photo's own size.
    const std::vector<uint32_t> frame = readOutput(dir + "/r/ripples-060.png").words, photo = readOutput(kPhoto).words;
    EXPECT_LT(meanDifference(f.words.back(), frame), meanDifference(f.words.back(), photo));
    // Each wrote line gives its file's size, rounded as shown.
    size_t lines = 0;
    // The label with its blanks is 9 characters long, so the path starts at offset 9 and runs to
    // the next blank. Output names in this test must therefore contain no spaces.
    for (size_t at = r.out.find("wrote    "); at != std::string::npos; at = r.out.find("wrote    ", at + 1)) {
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        const std::string path = line.substr(9, line.find(' ', 9) - 9);
        const double size = double(readBytes(dir + "/" + path).size());
        // "WxH RGB, 381 kB" or "WxH WebP, 60 frames, 1.0 MB", then two spaces.
        const size_t start = line.find_first_not_of(' ', 9 + path.size());
        // Ends at the double blank, or at the end of the line when there is none.
        const std::string sizes = line.substr(start, line.find("  ", start) - start);
        double shown = 0;
        char unit[8] = "";
        // Reads what follows the last comma: "RGB, 381 kB" gives 381 and "kB". The width 7 leaves
        // room for the closing zero in `unit`.
        ASSERT_EQ(2, std::sscanf(sizes.c_str() + sizes.rfind(", ") + 2, "%lf %7s", &shown, unit)) << line;
        const double scale = std::string(unit) == "MB" ? 1e6 : std::string(unit) == "kB" ? 1e3 : 1;
        // Allows 0.55 of the unit shown, which covers rounding to a whole one: 381 kB accepts
        // 380,450 to 381,550 bytes.
        EXPECT_NEAR(size, shown * scale, scale / 2 + 0.05 * scale) << line;
        ++lines;
    }
    // Also makes sure that the loop ran, since a changed label would leave it with nothing to
    // check.
    EXPECT_EQ(3u, lines) << r.out;
}

// A run and the ceiling put on it. The arguments leave out --max-memory and -o, because the test
// adds both.
struct Ceiling {
    const char *name;
    std::vector<std::string> args;
    int maxMemory;  // MiB
    // False when the run must be refused, which means status 1 and nothing written.
    bool fits;
};
void PrintTo(const Ceiling &c, std::ostream *os) { *os << c.name; }

class MaxMemory : public ::testing::TestWithParam<Ceiling> {};

// Holds the peak the system measured against the ceiling given, so memory the program does not
// account for counts too. The peak covers the process from start to end.
TEST_P(MaxMemory, IsACeilingForTheWholeRun) {
    const Ceiling &c = GetParam();
    const std::string dir = freshFolder();
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--max-memory", std::to_string(c.maxMemory), "-o", "m"});
    const RunResult r = runRenderer(args, dir);
    if (c.fits) {
        EXPECT_EQ(0, r.status) << r.err;
        if (kPeakMemoryIsTheProgramsOwn) {
            EXPECT_LE(r.peakMiB, c.maxMemory);
        }
    } else {
        EXPECT_EQ(1, r.status);
        // The message is spelled out with its ceiling, command and size. A further refused row
        // with other values would need the text to be made from the row.
        EXPECT_THAT(r.err, HasSubstr("--max-memory 80 is too little for ripples of the built-in picture (1600x1200)"));
        // The refusal has to come before the output folder is made, so a run that cannot fit
        // leaves no trace.
        EXPECT_FALSE(exists(dir + "/m"));
    }
}

// The first and last rows differ in the ceiling alone: 100 MiB must be enough for the run that 80
// MiB must refuse. A change in the program's memory use may move that boundary, and the rows with
// it.
const Ceiling kCeilings[] = {
    // About 116 MiB without the ceiling.
    {"Ripples", {"ripples", "--size", "1600x1200", "--frames", "12"}, 100, true},
    {"RipplesLossless", {"ripples", "--size", "1600x1200", "--frames", "6", "--lossless"}, 140, true},
    {"Demo", {"demo", "--size", "1600x1200", "--frames", "3", "--repeat", "3"}, 150, true},
    {"RefusedAtOnce", {"ripples", "--size", "1600x1200", "--frames", "12"}, 80, false},
};

INSTANTIATE_TEST_SUITE_P(Table, MaxMemory, ::testing::ValuesIn(kCeilings),
                         [](const ::testing::TestParamInfo<Ceiling> &i) { return std::string(i.param.name); });

// A ceiling that leaves the encoders fewer than their threads says so once,
// counting the threads --jobs gives them; with room to spare nothing is said.
TEST(MaxMemory, ARunSlowedByTheCeilingSaysSoOnce) {
    const std::string dir = freshFolder();
    // Ends with -o so that the first word added to each copy is its output folder. The two runs
    // then differ in folder and ceiling and in nothing else.
    const std::vector<std::string> run = {"ripples", "--size", "1600x1200", "--frames", "6", "--no-animation",
                                          "--save",  "all",    "-j",        "4",        "-o"};
    std::vector<std::string> tight = run, roomy = run;
    tight.insert(tight.end(), {"t", "--max-memory", "110"});
    roomy.insert(roomy.end(), {"r", "--max-memory", "4000"});
    const RunResult slowed = runRenderer(tight, dir), fast = runRenderer(roomy, dir);
    ASSERT_EQ(0, slowed.status) << slowed.err;
    ASSERT_EQ(0, fast.status) << fast.err;
    // The option -j 4 gives 3 encoders, and that is the number the note has to count against.
    const std::string note = "memory   --max-memory 110 MiB lets 1 of the 3 encoders work at once";
    EXPECT_THAT(slowed.out, HasSubstr(note));
    // The first and the last occurrence are the same, so there is exactly one; the check before
    // has made sure that there is any.
    EXPECT_EQ(slowed.out.find("\nmemory "), slowed.out.rfind("\nmemory ")) << slowed.out;
    EXPECT_THAT(fast.out, Not(HasSubstr("\nmemory ")));
}

// --- the contact sheet ------------------------------------------------------

TEST(Sheet, IncludesTheLastFrameAndTilesAtLeast160Wide) {
    // Two runs: a long one whose tiles are chosen by default, and a short one with an interval
    // given.
    const std::string dir = freshFolder();
    const RunResult r = runRenderer(
        {"ripples", "--size", "1000x500", "--frames", "100", "--no-animation", "--compression", "0", "-o", "s"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    // Twelve tiles spread over 100 frames, at k * 100 / 12 rounded: 8.3 gives 8, 16.7 gives 17,
    // and k = 12 gives 100. A quarter of 1000 is 250 pixels, which satisfies the least width of
    // 160.
    EXPECT_THAT(r.out, HasSubstr("frames 8, 17, 25, 33, 42, 50, 58, 67, 75, 83, 92, 100 in rows of 4 at 1/4 size"));
    // Four tiles of 250 pixels and five strips of 4, one more than there are tiles: 1020 pixels.
    EXPECT_EQ(4 * 250u + 5 * 4, readOutput(dir + "/s/ripples-sheet.png").width);
    const RunResult e =
        runRenderer({"ripples", "--size", "64x48", "--frames", "10", "--sheet-every", "4", "-o", "t"}, dir);
    // Frame 10 is not a multiple of 4 and is there because it is the last.
    EXPECT_THAT(e.out, HasSubstr("frames 4, 8, 10 in rows"));
}

// --- install ----------------------------------------------------------------

TEST(Install, IntoAPrefixRunsFromThereWithTheInstalledModule) {
    // Installs from the build folder into a fresh prefix and then uses the installed program
    // alone. The build has to be complete beforehand, since installing copies what is there.
    const std::string prefix = freshFolder();
    const RunResult install = runCommand({QTP_CMAKE_COMMAND, "--install", QTP_BUILD_DIR, "--prefix", prefix}, prefix);
    ASSERT_EQ(0, install.status) << install.out << install.err;
    const std::string program = prefix + "/bin/qtp-render";
    ASSERT_TRUE(exists(program));
    // The entry replaces any QTP_PLUGIN the test program inherited, which could otherwise lead the
    // installed program to another module.
    const RunResult version = runCommand({program, "--version"}, prefix, {"QTP_PLUGIN="});
    ASSERT_EQ(0, version.status) << version.err;
    // The temporary folder may be reached through a link, so the prefix is made canonical before
    // it is compared with the path printed.
    EXPECT_THAT(version.out, HasSubstr("module   " + std::filesystem::canonical(prefix).string() +
                                       "/lib/qtp-render/libQuelvarinTestPlugin.so\n"));
    // Naming the module is not yet using it; this run has to load it and draw with it.
    const RunResult render =
        runCommand({program, "squares", "--size", "16x16", "-o", "s.png"}, prefix, {"QTP_PLUGIN="});
    ASSERT_EQ(0, render.status) << render.err;
    EXPECT_EQ(16u, readOutput(prefix + "/s.png").width);
    // The manual page is checked just where help2man is installed.
    if (::access("/usr/bin/help2man", X_OK) == 0) {
        // Its sections beside those made from --help: the examples, the exit
        // statuses and QTP_PLUGIN. The examples are shown as written, indented
        // 14 columns under their heading: each must fit the 66 left of 80.
        const std::string page = readBytes(prefix + "/share/man/man1/qtp-render.1");
        EXPECT_THAT(page, HasSubstr(".SH EXAMPLES"));
        EXPECT_THAT(page, HasSubstr(".SH ENVIRONMENT"));
        EXPECT_THAT(page, HasSubstr("QTP_PLUGIN"));
        // The heading has quotation marks because it is two words. Its position is kept so that
        // the codes are sought from there on and not in the sections before it.
        const size_t status = page.find(".SH \"EXIT STATUS\"");
        ASSERT_NE(std::string::npos, status);
        // Each code must stand alone in bold on its line, so the newline keeps "1" from matching
        // "130". The last is 128 + 2, the status of a run ended by SIGINT.
        for (const char *code : {"0", "1", "2", "130"})
            EXPECT_THAT(page.substr(status), HasSubstr(std::string(".B ") + code + "\n")) << code;
        // Takes the first block between .nf and .fi after the heading, where roff keeps lines as
        // written. Both searches start from the one before, so a block in an earlier section is
        // not picked up.
        const size_t from = page.find(".nf", page.find(".SH EXAMPLES")), to = page.find(".fi", from);
        ASSERT_NE(std::string::npos, to);
        std::istringstream examples(page.substr(from, to - from));
        // Measures the source lines of the page, the opening .nf among them.
        for (std::string line; std::getline(examples, line);) EXPECT_LE(line.size(), 66u) << line;
    }
}

}  // namespace
}  // namespace qtp::render::test
