/*
 * Turns the command line into a checked Options and writes the help, both from the same two
 * tables, one of commands and one of options. parseOptions walks the arguments once; each option's
 * row converts its value and stores it at once, and its main name is noted in given. Checks that
 * depend on the command or on a second option wait until the walk is over, since arguments may
 * come in any order, and defaults that were left open are filled in around them. Bad input is
 * thrown as a usageError, with a suggestion where a name is close.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "error.h"
#include "module_limits.h"
#include "output_names.h"
#include "paths.h"
#include "system.h"

namespace qtp::render {

namespace {

// One bit for each command, so that a set of commands fits in an unsigned: a command of value 3
// becomes 8. The values must stay below the number of bits in an unsigned.
constexpr unsigned bit(Command c) { return 1u << unsigned(c); }
constexpr unsigned kSquares = bit(Command::Squares) | bit(Command::Demo);
constexpr unsigned kRounds = bit(Command::Rounds) | bit(Command::Demo);
constexpr unsigned kDots = kSquares | kRounds;
constexpr unsigned kRipples = bit(Command::Ripples) | bit(Command::Demo);
// With all bits set, an option marked so also applies to a command added later.
constexpr unsigned kAll = ~0u;

// A row of the command table. `out` serves twice: as the default of --out, and as the file name
// suggested when a folder is given where a file is needed.
struct CommandInfo {
    Command command;
    const char *name;
    const char *out;
    std::string summary;
};

// The ripple files besides the animation, as the help names them for demo
// and ripples.
const std::string kRippleFiles = std::string(kFramePattern) + " for the --save frames, " + kSheetFile;

// Must stay below kRippleFiles, which it copies: objects of one source file are initialised in the
// order they are defined. The row order is the order in the help, and it settles ties when a
// command name is suggested.
const CommandInfo kCommands[] = {
    {Command::Demo, "demo", kDemoFolder,
     std::string("all three effects into the --out folder: ") + kPictureFile + ", " + kSquaresFile + ", " +
         kRoundsFile + ", " + kRippleFiles + " and " + kAnimationFile},
    {Command::Squares, "squares", kSquaresFile, "square dots (primitivePointillize) into the --out file"},
    {Command::Rounds, "rounds", kRoundsFile, "round dots (primitivePointillize2Params) into the --out file"},
    {Command::Ripples, "ripples", kRipplesFolder,
     "water ripples (primitiveWaterRipples1): " + kRippleFiles + " and the animation " + kAnimationFile +
         " into the --out folder, or the animation alone when --out ends in .webp"},
    {Command::Picture, "picture", kPictureFile,
     "the picture the effects start from, as they see it, into the --out file"},
};

// The --out a command writes to when none is given.
std::string defaultOut(Command c) {
    for (const CommandInfo &i : kCommands)
        if (i.command == c) return i.out;
    // Reached only by a command that has no row in the table.
    return ".";
}

// A row of the option table, used for parsing, for error messages and for the help. `value` is the
// placeholder shown to the user, and being null is what makes an option a flag; `set` is then
// called with an empty string.
struct Spec {
    const char *name;  // the main, kebab-case name, without the dashes
    const char *alias;  // the camelCase name of earlier versions, or nullptr
    char shortName;  // 0: none
    const char *value;  // nullptr for a flag
    unsigned commands;  // where it applies
    const char *section;
    std::string help;  // ranges included
    std::string fallback;  // the default, as shown
    std::function<void(Options &, const std::string &)> set;
};

// Reads a decimal number with at most one sign and nothing around it, and throws unless it lies in
// lo to hi, both included.
int64_t number(const std::string &option, const std::string &text, int64_t lo, int64_t hi) {
    // Is 1 only for a single leading sign. For '--5' the search stops at 2, so this stays 0 and
    // the first dash is then refused as a non-digit; a lone '-' fails the same way, and an empty
    // text by its size.
    const size_t digits = text.find_first_not_of("+-") == 1 ? 1 : 0;
    if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos)
        throw usageError("--" + option + ": '" + text + "' is not a whole number");
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
    // number. An overflowing text comes back clamped, which is why errno is tested besides the
    // range.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < lo || v > hi)
        throw usageError("--" + option + ": " + text + " is out of range (" + std::to_string(lo) + " to " +
                         std::to_string(hi) + ")");
    return v;
}

std::string range(int64_t lo, int64_t hi) { return std::to_string(lo) + "-" + std::to_string(hi); }

// Makes a setter for a plain numeric option. The lambda outlives this call, so it captures by
// value; `name` is kept as a pointer and has to be a string that lasts, such as a literal. The
// cast loses nothing while lo and hi themselves fit in 32 bits.
auto int32Option(int32_t Options::*field, int64_t lo, int64_t hi, const char *name) {
    return [=](Options &o, const std::string &v) { o.*field = int32_t(number(name, v, lo, hi)); };
}

// Gives 0xRRGGBB, or -1 for none, which no colour can equal. Names are matched in lower case only,
// hex digits in either case.
int64_t colour(const std::string &text) {
    static const struct {
        const char *name;
        int64_t rgb;
    } named[] = {{"white", 0xFFFFFF}, {"black", 0x000000}, {"grey", 0x808080}, {"gray", 0x808080},
                 {"red", 0xFF0000},   {"green", 0x00FF00}, {"blue", 0x0000FF}, {"none", -1}};
    for (const auto &n : named)
        if (text == n.name) return n.rgb;
    // The # may be left out: '#FF8000' and 'FF8000' both give 0xFF8000. An empty text is fine
    // here, since text[0] is then the zero character, and it fails the length test below.
    const std::string hex = text[0] == '#' ? text.substr(1) : text;
    if (hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
        return std::strtoll(hex.c_str(), nullptr, 16);
    throw usageError("--background: '" + text +
                     "' is not a colour (white, black, grey, red, green, blue, "
                     "#RRGGBB) or none");
}

// The table is built on the first call and lives until the program ends, so the references that
// findLong and findShort return stay valid. Rows of one section must stand together, because the
// help prints a heading whenever the section changes.
const std::vector<Spec> &specs() {
    static const std::vector<Spec> table = {
        {"size", nullptr, 0, "WxH", kAll, "Picture",
         "size of the built-in picture, used when no INPUT is given; each side 1-" + std::to_string(kMaxWidth),
         "480x320",
         [](Options &o, const std::string &v) {
             // Splits at the first x; the halves must each be a whole number, so '480x' and
             // '480x320x2' are refused by number. The limit holds for each side, not for their
             // product.
             const size_t x = v.find('x');
             if (x == std::string::npos) throw usageError("--size: '" + v + "' is not WIDTHxHEIGHT, e.g. 480x320");
             o.builtinWidth = uint32_t(number("size", v.substr(0, x), 1, int64_t(kMaxWidth)));
             o.builtinHeight = uint32_t(number("size", v.substr(x + 1), 1, int64_t(kMaxWidth)));
         }},
        {"background", nullptr, 0, "COLOR|none", kAll, "Picture",
         "composite a picture with alpha over this colour before the effects: white, black, grey, red, "
         "green, blue or #RRGGBB; none keeps the raw pixel words, hidden colours and all",
         "white", [](Options &o, const std::string &v) { o.background = colour(v); }},
        {"dot-size", "dotSize", 0, "N", kSquares, "Square dots (squares, demo)",
         "squares of 2*(N/2)+1 pixels, placed 8*N apart; " + range(1, 1000), "2 per 320 pixels of the shorter side",
         int32Option(&Options::dotSize, 1, 1000, "dot-size")},
        {"radius", nullptr, 0, "N", kRounds, "Round dots (rounds, demo)", "dot radius in pixels, " + range(1, 1000),
         "4 per 320 pixels of the shorter side", int32Option(&Options::radius, 1, 1000, "radius")},
        {"spacing", nullptr, 0, "N", kRounds, "Round dots (rounds, demo)", "dots placed 8*N apart, " + range(1, 1000),
         "3 per 320 pixels of the shorter side", int32Option(&Options::spacing, 1, 1000, "spacing")},
        {"repeat", nullptr, 0, "N", kDots, "Both dots (squares, rounds, demo)",
         "calls of the primitive on one destination, each adding dots; " + range(1, 100000),
         "60 for squares, 30 for rounds",
         [](Options &o, const std::string &v) {
             // One value for both kinds of dots; without the option they keep separate defaults.
             o.squaresRepeat = o.roundsRepeat = int32_t(number("repeat", v, 1, 100000));
         }},
        {"canvas", nullptr, 0, "white|black|picture", kDots, "Both dots (squares, rounds, demo)",
         "the destination before the first call: white or black (alpha 0), or a copy of the picture", "white",
         [](Options &o, const std::string &v) {
             if (v == "white")
                 o.canvas = Canvas::White;
             else if (v == "black")
                 o.canvas = Canvas::Black;
             else if (v == "picture")
                 o.canvas = Canvas::Picture;
             else
                 throw usageError("--canvas: '" + v + "' is not white, black or picture");
         }},
        {"max-drops", "maxDrops", 0, "N", kRipples, "Ripples (ripples, demo)",
         "bounds the splashes a frame: up to (N-2)/2, often none; " + range(1, 32768),
         "96 per 480x320 pixels of picture", int32Option(&Options::maxDrops, 1, 32768, "max-drops")},
        {"frames", nullptr, 0, "N", kRipples, "Ripples (ripples, demo)",
         "frames to run, each one call; " + range(1, 100000), "60", int32Option(&Options::frames, 1, 100000, "frames")},
        {"save", nullptr, 0, "LIST", kRipples, "Ripples (ripples, demo)",
         std::string("frames written as ") + kFramePattern + ": numbers and ranges (1,10-12), all, none or last",
         "last", [](Options &o, const std::string &v) { o.saveList = v; }},
        {"fps", nullptr, 0, "N", kRipples, "Ripples (ripples, demo)",
         std::string("frames per second of the animation ") + kAnimationFile + ", " + range(1, 100), "25",
         int32Option(&Options::fps, 1, 100, "fps")},
        {"no-animation", nullptr, 0, nullptr, kRipples, "Ripples (ripples, demo)",
         std::string("write no ") + kAnimationFile + "; on large pictures its frames take most of the time", "",
         [](Options &o, const std::string &) { o.animation = false; }},
        {"lossy", nullptr, 0, "Q", kRipples, "Ripples (ripples, demo)",
         "encode the animation lossy at quality Q, " + range(0, 100) + "; higher is larger and closer",
         std::to_string(kDefaultQuality), int32Option(&Options::lossy, 0, 100, "lossy")},
        {"lossless", nullptr, 0, nullptr, kRipples, "Ripples (ripples, demo)",
         "encode the animation lossless, its frames the module's pixels exactly; on photos many times larger", "",
         [](Options &o, const std::string &) { o.lossy = -1; }},
        {"sheet-every", "sheetEvery", 0, "K", kRipples, "Ripples (ripples, demo)",
         "the contact sheet shows frames K, 2K, 3K, ... and the last; " + range(1, 100000), "about a dozen frames",
         int32Option(&Options::sheetEvery, 1, 100000, "sheet-every")},
        {"sheet-columns", "sheetColumns", 0, "N", kRipples, "Ripples (ripples, demo)",
         "tiles in a row of the contact sheet, " + range(1, 1000), "4",
         int32Option(&Options::sheetColumns, 1, 1000, "sheet-columns")},
        {"sheet-scale", "sheetScale", 0, "N", kRipples, "Ripples (ripples, demo)",
         "contact sheet tiles are 1/N of the picture's size, averaged; " + range(1, 64),
         "tiles about 240 wide, at least 160", int32Option(&Options::sheetScale, 1, 64, "sheet-scale")},
        {"out", nullptr, 'o', "PATH", kAll, "Output",
         "a .png file for squares, rounds and picture; a folder for demo and ripples, or a .webp file for "
         "the ripples animation alone; - for standard output. Missing folders on the way are made",
         std::string(kSquaresFile) + ", " + kRoundsFile + ", " + kPictureFile + "; " + kDemoFolder + " for demo; " +
             kRipplesFolder + " for ripples",
         [](Options &o, const std::string &v) {
             // An empty name has to be stopped here: parseOptions takes an empty out for one not
             // given and would quietly put the default in its place.
             if (v.empty()) throw usageError("--out: needs a file or folder name");
             o.out = v;
         }},
        {"compression", nullptr, 0, "N", kAll, "Output",
         "PNG compression level, 0 (none, fastest) to 9 (smallest, slowest)", std::to_string(kDefaultCompression),
         int32Option(&Options::compression, 0, 9, "compression")},
        {"keep-alpha", "keepAlpha", 0, nullptr, kAll, "Output",
         "write RGBA with the alpha bytes as the module left them (square dots 0x0F, round dots 0x7F or "
         "0xFF) instead of opaque RGB",
         "off", [](Options &o, const std::string &) { o.keepAlpha = true; }},
        {"force", nullptr, 0, nullptr, kAll, "Output", "write even when the output is the input file itself", "off",
         [](Options &o, const std::string &) { o.force = true; }},
        {"max-memory", "maxMemory", 0, "MiB", kAll, "Output",
         "keep the whole run within this much memory, encoders included, or refuse the picture at once; " +
             range(1, int64_t(1) << 40),
         "the machine's memory",
         [](Options &o, const std::string &v) {
             // The lower bound of 1 keeps 0 free to mean that the option was not given. The upper
             // one, 2^40 MiB, is 2^60 bytes, which still fits in 64 bits.
             o.maxMemoryMiB = uint64_t(number("max-memory", v, 1, int64_t(1) << 40));
         }},
        {"jobs", nullptr, 'j', "N", kAll, "Output",
         "threads in all: one calls the module, the others encode (one at least); " + range(1, 1024), "the cores",
         [](Options &o, const std::string &v) { o.jobs = unsigned(number("jobs", v, 1, 1024)); }},
        {"quiet", nullptr, 'q', nullptr, kAll, "Messages", "no summary of what was written", "",
         [](Options &o, const std::string &) { o.quiet = true; }},
        {"verbose", nullptr, 'v', nullptr, kAll, "Messages", "also the time each phase took", "",
         [](Options &o, const std::string &) { o.verbose = true; }},
        {"help", nullptr, 'h', nullptr, kAll, "Messages", "show this help", "",
         [](Options &o, const std::string &) { o.help = true; }},
        {"version", nullptr, 0, nullptr, kAll, "Messages", "show the version and the module it loads", "",
         [](Options &o, const std::string &) { o.version = true; }},
    };
    return table;
}

// Turns the --save list into frame numbers in rising order without repeats, as the set keeps them:
// '3,1-2,2' gives 1, 2, 3. The word none adds nothing but does not cancel the rest, so 'none,5'
// gives 5.
std::vector<int32_t> parseFrameList(const std::string &text, int32_t frames) {
    std::set<int32_t> chosen;
    auto frame = [&](const std::string &t) {
        // The bound matches the largest --frames; a number within it but past this run's last
        // frame gets the more helpful message below.
        const int64_t n = number("save", t, 1, 100000);
        if (n > frames)
            throw usageError("--save: frame " + t + " is beyond the last frame, " + std::to_string(frames) +
                             " (see --frames)");
        return int32_t(n);
    };
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // An empty item, from '1,,2', a trailing comma or an empty list, matches none of the forms
        // below and ends in the error.
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item == "all") {
            for (int32_t f = 1; f <= frames; ++f) chosen.insert(f);
        } else if (item == "last") {
            chosen.insert(frames);
        } else if (item == "none") {
        } else if (const size_t dash = item.find('-'); dash != std::string::npos && dash > 0) {
            // Split at the first dash, so '1-2-3' leaves '2-3' and '5-' leaves an empty text, both
            // refused by number. An item that starts with a dash does not get here.
            const int32_t a = frame(item.substr(0, dash)), b = frame(item.substr(dash + 1));
            if (a > b) throw usageError("--save: range " + item + " runs backwards");
            for (int32_t f = a; f <= b; ++f) chosen.insert(f);
        } else if (!item.empty() && item.find_first_not_of("0123456789") == std::string::npos) {
            // The digits-only test above is stricter than number, which would let a sign through:
            // '+5' is refused.
            chosen.insert(frame(item));
        } else {
            throw usageError("--save: '" + item +
                             "' is not a frame number, a range such as 10-12, "
                             "'all', 'none' or 'last'");
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return {chosen.begin(), chosen.end()};
}

// Edits between two names, letters compared without case and dashes
// ignored, so that --dotsize and --dot_size come out close to --dot-size.
size_t distance(const std::string &a, const std::string &b) {
    // Reduces both names to lower-case letters without dashes or underscores. The cast matters
    // because tolower is undefined for a negative char other than EOF.
    auto fold = [](const std::string &s) {
        std::string f;
        for (char c : s)
            if (c != '-' && c != '_') f += char(std::tolower(static_cast<unsigned char>(c)));
        return f;
    };
    const std::string x = fold(a), y = fold(b);
    // Edit distance with one row kept instead of a whole table: after round i, row[j] is the
    // number of edits between the first i letters of x and the first j of y. For 'fp' and 'fps'
    // the row goes from 0 1 2 3 to 1 0 1 2 to 2 1 0 1, and the answer is its last entry, 1.
    std::vector<size_t> row(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= y.size(); ++j) {
            // Saved before it is overwritten, as it becomes the diagonal of the next column.
            const size_t up = row[j];
            // The three choices are dropping a letter of x, adding one of y, and replacing one,
            // which is free when the letters agree.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[y.size()];
}

// The option a long name means: its exact name or alias, or a prefix that
// only one option's names start with.
const Spec &findLong(const std::string &name) {
    const auto &table = specs();
    // Exact names are tried before prefixes, so that a name which also begins a longer one would
    // still be reachable.
    for (const Spec &s : table)
        if (name == s.name || (s.alias && name == s.alias)) return s;
    // Each row is counted once even if both its names match: 'dot' begins dot-size and dotSize,
    // yet is not ambiguous. 'sheetE' fits through the alias alone.
    std::vector<const Spec *> matches;
    for (const Spec &s : table)
        if (std::string(s.name).rfind(name, 0) == 0 || (s.alias && std::string(s.alias).rfind(name, 0) == 0))
            matches.push_back(&s);
    // An empty name, as in '--=5', is a prefix of everything, so it is kept out of both cases and
    // reported as unknown.
    if (matches.size() == 1 && !name.empty()) return *matches[0];
    if (matches.size() > 1 && !name.empty()) {
        std::string all;
        for (const Spec *s : matches) all += (all.empty() ? "--" : ", --") + std::string(s->name);
        throw usageError("option --" + name + " is ambiguous: " + all);
    }
    // Names at distance 0 to 2 qualify, and the first row wins a tie. Distance 0 does occur:
    // --dot_size is neither an exact name nor a prefix, but equals dot-size once folded.
    const Spec *best = nullptr;
    size_t bestDistance = 3;  // suggest only near misses
    for (const Spec &s : table)
        for (const char *n : {s.name, s.alias})
            if (n && distance(name, n) < bestDistance) {
                bestDistance = distance(name, n);
                best = &s;
            }
    throw usageError("unknown option --" + name +
                     (best ? std::string(" (did you mean --") + best->name + "?)" : std::string(" (see --help)")));
}

const Spec &findShort(char c, const std::string &arg) {
    // Rows without a short name hold 0, which cannot match a letter taken from inside an argument.
    for (const Spec &s : specs())
        if (s.shortName == c) return s;
    throw usageError("unknown option " + arg + " (see --help)");
}

// Compares with the dot included and knows more formats than the program writes: a folder command
// given such a name was probably meant to get a picture file. Other dotted names, such as 'run.1',
// pass as folders.
bool isImageExtension(const std::string &e) {
    for (const char *known : {".png", ".webp", ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff", ".avif", ".ppm",
                              ".pgm", ".apng", ".heic", ".jxl", ".svg", ".ico"})
        if (e == known) return true;
    return false;
}

// Refuses an --out that does not suit the command before any work is done. The name must not be
// empty, since its last character is read, so parseOptions fills in the default first.
void checkOutExtension(const Options &o) {
    if (o.out == "-") {
        if (o.command == Command::Demo)
            throw usageError("--out -: demo writes several files into a folder, not to standard output");
        return;
    }
    // An existing device or FIFO takes the bytes whatever its name: a file's
    // for squares, rounds and picture, the animation alone for ripples.
    if (isSpecialFile(o.out)) {
        if (o.command == Command::Demo)
            throw usageError("--out " + o.out + ": demo writes several files into a folder, and " + o.out + " is " +
                             kindAt(o.out));
        return;
    }
    const std::string e = extensionOf(o.out);
    switch (o.command) {
    case Command::Squares:
    case Command::Rounds:
    case Command::Picture:
        // A trailing slash means a folder even where none exists yet. One slash is cut off for the
        // suggestion, so that 'pics/' is shown as 'pics/' and a file name, without a doubled
        // slash.
        if (kindAt(o.out) == "a folder" || o.out.back() == '/') {
            const std::string folder = o.out.back() == '/' ? o.out.substr(0, o.out.size() - 1) : o.out;
            throw usageError("--out " + o.out + ": is a folder, and " + commandName(o.command) +
                             " writes one .png file; give a file name, such as " + folder + "/" +
                             defaultOut(o.command));
        }
        if (e != ".png")
            throw usageError("--out " + o.out + ": " + commandName(o.command) +
                             " writes PNG; give a name ending in "
                             ".png (or - for standard output)");
        break;
    case Command::Ripples:
        // The .webp exception here must agree with animationAlone, which takes that ending for a
        // single file.
        if (isImageExtension(e) && e != ".webp")
            throw usageError("--out " + o.out +
                             ": ripples writes a folder of .png frames, or the animation alone "
                             "to a name ending in .webp");
        break;
    case Command::Demo:
        // No exception for .webp, as demo has several files to write.
        if (isImageExtension(e))
            throw usageError("--out " + o.out + ": demo writes a folder of .png files and " + kAnimationFile +
                             "; give a folder name");
        break;
    }
}

}  // namespace

const char *commandName(Command c) {
    for (const CommandInfo &i : kCommands)
        if (i.command == c) return i.name;
    return "?";
}

// Tells whether ripples writes one stream and no folder. It reads o.out, so the answer is final
// only once the default has been filled in.
bool animationAlone(const Options &o) {
    return o.command == Command::Ripples && (o.out == "-" || extensionOf(o.out) == ".webp" || isSpecialFile(o.out));
}

// Returns options ready for run, or throws a usageError. With --help or --version the result comes
// back early, without the later checks and defaults.
Options parseOptions(int argc, const char *const *argv) {
    Options o;
    bool haveCommand = false, haveInput = false, optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only the first -- ends the options; a second one is an ordinary argument.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
            const size_t eq = arg.find('=');
            // For '--size=480x320' the = is at 6, so 4 characters from 2 on give 'size'. The first
            // = is the one that splits, and a value may hold more of them.
            const Spec &spec = findLong(arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
            const std::string shown = "--" + std::string(spec.name);
            std::string value;
            // A value in the next argument is taken whatever it looks like, which is what lets
            // '--out -' work.
            if (spec.value) {
                if (eq != std::string::npos)
                    value = arg.substr(eq + 1);
                else if (i + 1 < argc)
                    value = argv[++i];
                else
                    throw usageError(shown + " needs a value (" + spec.value + ")");
            } else if (eq != std::string::npos) {
                throw usageError(shown + " takes no value");
            }
            // Stored at once, so the last of a repeated option wins. The main name is recorded
            // even when an alias or a prefix was typed, and the checks after the loop rely on
            // that.
            spec.set(o, value);
            o.given.push_back(spec.name);
            continue;
        }
        // A lone - is left out, as it stands for standard input and is handled as INPUT below.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            // Short options, several in one argument (-qv); one that takes a
            // value takes the rest of the argument (-oout.png) or the next.
            for (size_t at = 1; at < arg.size(); ++at) {
                const Spec &spec = findShort(arg[at], arg);
                std::string value;
                if (spec.value) {
                    if (at + 1 < arg.size())
                        value = arg.substr(at + 1);
                    else if (i + 1 < argc)
                        value = argv[++i];
                    else
                        throw usageError(std::string("-") + arg[at] + " needs a value (" + spec.value + ")");
                    // The rest of the argument has been used up as the value, so the loop must end
                    // here: in '-vj4', v is a flag and j takes '4'.
                    at = arg.size();
                }
                spec.set(o, value);
                o.given.push_back(spec.name);
            }
            continue;
        }
        // The first argument that is not an option is the command, the second the INPUT.
        if (!haveCommand) {
            const auto info = std::find_if(std::begin(kCommands), std::end(kCommands),
                                           [&](const CommandInfo &c) { return arg == c.name; });
            if (info == std::end(kCommands)) {
                // A near miss or the start of a command's name gets a suggestion.
                const CommandInfo *best = nullptr;
                size_t bestDistance = 3;
                for (const CommandInfo &c : kCommands) {
                    // The start of a name counts as distance 0 and so beats any misspelling; with
                    // 'r', rounds wins over ripples as the earlier row. A short form is only
                    // suggested, not accepted as it is for options.
                    const size_t d = std::string(c.name).rfind(arg, 0) == 0 && !arg.empty() ? 0 : distance(arg, c.name);
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = &c;
                    }
                }
                throw usageError("unknown command '" + arg + "'" +
                                 (best ? std::string(" (did you mean ") + best->name + "?)"
                                       : std::string(" (demo, squares, rounds, ripples or picture; see --help)")));
            }
            o.command = info->command;
            haveCommand = true;
        } else if (!haveInput) {
            if (arg.empty())
                throw usageError(
                    "the INPUT argument is empty; name a PNG or JPEG file, - for standard input, or leave it "
                    "out for the built-in picture");
            o.input = arg;
            haveInput = true;
        } else {
            throw usageError("unexpected argument '" + arg + "': one INPUT at most");
        }
    }
    // Comes before the test for a command, so that --help works alone. Errors met during the walk
    // have been thrown already.
    if (o.help || o.version) return o;
    if (!haveCommand) throw usageError("no command given (demo, squares, rounds, ripples or picture; see --help)");

    auto given = [&](const char *name) { return std::find(o.given.begin(), o.given.end(), name) != o.given.end(); };
    for (const std::string &name : o.given) {
        // The names in given are main names, so this finds an exact match and cannot throw.
        const Spec &s = findLong(name);
        // For --radius with squares, the mask holds the bits of rounds and demo, the test gives 0
        // and the option is refused.
        if (!(s.commands & bit(o.command)))
            throw usageError("--" + name + " does not apply to " + commandName(o.command) + " (see --help)");
    }
    // Both write the same field, so without this the later one would win silently.
    if (given("lossy") && given("lossless")) throw usageError("--lossy and --lossless exclude each other");
    if (haveInput && given("size")) throw usageError("--size is for the built-in picture; it cannot resize " + o.input);
    // Checked here and not in the setter, because --frames may follow --sheet-every. The --save
    // list was kept as text for the same reason and is parsed next.
    if (o.sheetEvery > o.frames)
        throw usageError("--sheet-every: " + std::to_string(o.sheetEvery) + " is beyond the last frame, " +
                         std::to_string(o.frames) + " (see --frames)");
    o.saveFrames = parseFrameList(o.saveList, o.frames);
    // Has to come before the two checks that look at the name.
    if (o.out.empty()) o.out = defaultOut(o.command);
    checkOutExtension(o);
    if (!o.animation && animationAlone(o)) throw usageError("--no-animation leaves nothing to write to " + o.out);
    // The marks for a value not given differ: compression uses a negative number, since 0 is a
    // valid level, while memory and jobs use 0, as 1 is the least they accept.
    if (o.compression < 0) o.compression = kDefaultCompression;
    if (o.maxMemoryMiB == 0) o.maxMemoryMiB = physicalMemoryMiB();
    if (o.jobs == 0) o.jobs = coreCount();
    return o;
}

namespace {

// `text` broken into lines of at most `width` columns, each after `indent`.
std::string wrap(const std::string &text, size_t indent, size_t width, size_t firstUsed) {
    std::string out;
    // Counts the columns used on the current line, starting with what the caller has already
    // written there. Above the indent a word needs a space or a new line, below it padding, and
    // exactly at it nothing.
    size_t used = firstUsed;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the space before the word. A word too long for any line is not split: it stands
        // on a line of its own and runs past the width.
        if (used > indent && used + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            used = indent;
        } else if (used > indent) {
            out += ' ';
            ++used;
        } else if (used < indent) {
            out += std::string(indent - used, ' ');
            used = indent;
        }
        out += word;
        used += word.size();
        start = end + 1;
    }
    return out + "\n";
}

}  // namespace

// The option and command parts are built from the tables that parseOptions uses, so a new row
// shows up here without further work. The text above and below them is fixed and has to be kept
// true by hand.
std::string helpText() {
    constexpr size_t kIndent = 24, kWidth = 79;
    std::string h =
        "Usage: qtp-render COMMAND [INPUT|-] [OPTIONS]\n"
        "\n"
        "Applies QuelvarinTestPlugin's effects to a PNG or JPEG picture, or to a\n"
        "built-in picture when no INPUT is given (- reads standard input). The\n"
        "module is loaded and called the way a VM does: from $QTP_PLUGIN when set,\n"
        "else the installed or built library (see --version).\n"
        "\n"
        "INPUT may be any PNG: grey, grey+alpha, RGB, RGBA or palette, 1 to 16 bits\n"
        "a sample, interlaced or not; 16-bit samples keep their high byte. Or any\n"
        "JPEG: colour, grey or CMYK, baseline or progressive, turned as its EXIF\n"
        "orientation says. Defaults marked 'per' scale with the picture's size; the\n"
        "summary prints them.\n"
        "\n"
        "Commands:\n";
    for (const CommandInfo &c : kCommands) {
        std::string name = "  " + std::string(c.name);
        // The name's length is passed as columns used: '  demo' takes 6, so 6 spaces bring its
        // summary to column 12.
        h += name + wrap(c.summary, 12, kWidth, name.size());
    }
    const char *section = "";
    for (const Spec &s : specs()) {
        // Compared as strings, because equal literals need not share one address.
        if (std::string(section) != s.section) {
            section = s.section;
            h += std::string("\n") + section + ":\n";
        }
        // Both forms are 8 columns wide, so the long names line up whether or not there is a short
        // one.
        std::string left = s.shortName ? std::string("  -") + s.shortName + ", --" : std::string("      --");
        left += s.name + (s.value ? std::string(" ") + s.value : "");
        std::string text = s.help;
        if (!s.fallback.empty()) text += " [default: " + s.fallback + "]";
        if (s.alias) text += " (also --" + std::string(s.alias) + ")";
        // '      --size WxH' has 16 columns and keeps its text beside it; '      --background
        // COLOR|none' has 29, so its text starts on the next line, with 0 columns passed as used.
        if (left.size() + 2 > kIndent) left += "\n";  // two spaces at least between an option and its text
        h += left + wrap(text, kIndent, kWidth, left.back() == '\n' ? 0 : left.size());
    }
    h += "\n"
         "Options may be shortened to any unambiguous prefix; -- ends the options.\n"
         "\n"
         "Exit status: 0 when everything was written, 1 for a bad input file, a\n"
         "failed primitive or an unwritable output (nothing is written then, or,\n"
         "when only the summary cannot be, the message names the files), 2 for a\n"
         "bad command line or an output that is the input itself (see --force),\n"
         "128 + the signal when interrupted (130 for Ctrl-C; nothing is written).\n";
    return h;
}

}  // namespace qtp::render
