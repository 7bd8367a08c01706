#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <set>

#include <unistd.h>

#include "error.h"

namespace qtp::render {

namespace {

constexpr unsigned bit(Command c) { return 1u << unsigned(c); }
constexpr unsigned kSquares = bit(Command::Squares) | bit(Command::Demo);
constexpr unsigned kRounds = bit(Command::Rounds) | bit(Command::Demo);
constexpr unsigned kDots = kSquares | kRounds;
constexpr unsigned kRipples = bit(Command::Ripples) | bit(Command::Demo);
constexpr unsigned kAll = ~0u;

struct CommandInfo {
    Command command;
    const char *name;
    const char *out;
    const char *summary;
};

const CommandInfo kCommands[] = {
    {Command::Demo, "demo", "renders",
     "all three effects into the --out folder: picture.png, squares.png, rounds.png,\n"
     "            ripples-NNN.png for the --save frames and ripples-sheet.png"},
    {Command::Squares, "squares", "squares.png", "square dots (primitivePointillize) into the --out file"},
    {Command::Rounds, "rounds", "rounds.png", "round dots (primitivePointillize2Params) into the --out file"},
    {Command::Ripples, "ripples", ".",
     "water ripples (primitiveWaterRipples1): ripples-NNN.png for the --save frames\n"
     "            and ripples-sheet.png, into the --out folder"},
    {Command::Picture, "picture", "picture.png",
     "the picture the effects start from, as they see it, into the --out file"},
};

struct Spec {
    const char *name;    // without the leading dashes
    const char *value;   // nullptr for a flag
    unsigned commands;   // where it applies
    const char *section;
    const char *help;
    std::string fallback;  // the default, as shown
    std::function<void(Options &, const std::string &)> set;
};

int64_t number(const std::string &option, const std::string &text, int64_t lo, int64_t hi) {
    const size_t digits = text.find_first_not_of("+-") == 1 ? 1 : 0;
    if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos)
        throw usageError("--" + option + ": '" + text + "' is not a whole number");
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < lo || v > hi)
        throw usageError("--" + option + ": " + text + " is out of range (" + std::to_string(lo) + " to " +
                         std::to_string(hi) + ")");
    return v;
}

auto int32Option(int32_t Options::*field, int64_t lo, int64_t hi, const char *name) {
    return [=](Options &o, const std::string &v) { o.*field = int32_t(number(name, v, lo, hi)); };
}

// The largest width the module takes: a SmallInteger.
constexpr int64_t kMaxSide = (int64_t(1) << 30) - 1;

const std::vector<Spec> &specs() {
    static const std::vector<Spec> table = {
        {"size", "WxH", kAll, "Picture (every command)",
         "size of the built-in picture, used when no INPUT.png is given", "480x320",
         [](Options &o, const std::string &v) {
             const size_t x = v.find('x');
             if (x == std::string::npos) throw usageError("--size: '" + v + "' is not WIDTHxHEIGHT, e.g. 480x320");
             o.builtinWidth = uint32_t(number("size", v.substr(0, x), 1, kMaxSide));
             o.builtinHeight = uint32_t(number("size", v.substr(x + 1), 1, kMaxSide));
         }},
        {"dotSize", "N", kSquares, "Square dots (squares, demo)",
         "dot size: squares of 2*(N/2)+1 pixels, placed 8*N apart", "2",
         int32Option(&Options::dotSize, 1, 1000, "dotSize")},
        {"radius", "N", kRounds, "Round dots (rounds, demo)", "dot radius in pixels", "4",
         int32Option(&Options::radius, 1, 1000, "radius")},
        {"spacing", "N", kRounds, "Round dots (rounds, demo)", "dots placed 8*N apart", "3",
         int32Option(&Options::spacing, 1, 1000, "spacing")},
        {"repeat", "N", kDots, "Both dots (squares, rounds, demo)",
         "calls of the primitive on one destination; each adds dots", "60 for squares, 30 for rounds",
         [](Options &o, const std::string &v) {
             o.squaresRepeat = o.roundsRepeat = int32_t(number("repeat", v, 1, 100000));
         }},
        {"canvas", "white|black|picture", kDots, "Both dots (squares, rounds, demo)",
         "the destination before the first call: white or black (alpha 0),\n"
         "                         or a copy of the picture", "white",
         [](Options &o, const std::string &v) {
             if (v == "white") o.canvas = Canvas::White;
             else if (v == "black") o.canvas = Canvas::Black;
             else if (v == "picture") o.canvas = Canvas::Picture;
             else throw usageError("--canvas: '" + v + "' is not white, black or picture");
         }},
        {"maxDrops", "N", kRipples, "Ripples (ripples, demo)",
         "bounds the splashes a frame: up to (N-2)/2, often none", "24",
         int32Option(&Options::maxDrops, 1, 32768, "maxDrops")},
        {"frames", "N", kRipples, "Ripples (ripples, demo)", "frames to run, each one call", "48",
         int32Option(&Options::frames, 1, 100000, "frames")},
        {"save", "LIST", kRipples, "Ripples (ripples, demo)",
         "frames written as ripples-NNN.png: numbers and ranges (1,10-12),\n"
         "                         'all', 'none' or 'last'", "last",
         [](Options &o, const std::string &v) { o.saveList = v; }},
        {"sheetEvery", "K", kRipples, "Ripples (ripples, demo)",
         "the contact sheet shows frames K, 2K, 3K, ...", "about a dozen frames",
         int32Option(&Options::sheetEvery, 1, 100000, "sheetEvery")},
        {"sheetColumns", "N", kRipples, "Ripples (ripples, demo)", "frames in a row of the contact sheet", "4",
         int32Option(&Options::sheetColumns, 1, 1000, "sheetColumns")},
        {"sheetScale", "N", kRipples, "Ripples (ripples, demo)",
         "contact sheet frames are 1/N of the picture's size, averaged",
         "2, more for pictures over 640 wide",
         int32Option(&Options::sheetScale, 1, 64, "sheetScale")},
        {"out", "PATH", kAll, "Output (every command)",
         "where to write: a file for squares, rounds and picture, a folder\n"
         "                         for demo and ripples (made if missing)",
         "squares.png, rounds.png, picture.png; renders/ for demo; . for ripples",
         [](Options &o, const std::string &v) {
             if (v.empty()) throw usageError("--out: needs a file or folder name");
             o.out = v;
         }},
        {"keepAlpha", nullptr, kAll, "Output (every command)",
         "write RGBA with the alpha bytes as the module left them (square dots\n"
         "                         0x0F, round dots 0x7F or 0xFF) instead of opaque RGB", "off",
         [](Options &o, const std::string &) { o.keepAlpha = true; }},
        {"maxMemory", "MiB", kAll, "Output (every command)",
         "refuse a picture that would need more memory than this",
         "this machine's memory, " + std::to_string(physicalMemoryMiB()) + " MiB",
         [](Options &o, const std::string &v) {
             o.maxMemoryMiB = uint64_t(number("maxMemory", v, 1, int64_t(1) << 40));
         }},
        {"help", nullptr, kAll, "Output (every command)", "show this help", "",
         [](Options &o, const std::string &) { o.help = true; }},
    };
    return table;
}

std::vector<int32_t> parseFrameList(const std::string &text, int32_t frames) {
    std::set<int32_t> chosen;
    auto frame = [&](const std::string &t) {
        const int64_t n = number("save", t, 1, 100000);
        if (n > frames)
            throw usageError("--save: frame " + t + " is beyond the last frame, " + std::to_string(frames) +
                             " (see --frames)");
        return int32_t(n);
    };
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item == "all") {
            for (int32_t f = 1; f <= frames; ++f) chosen.insert(f);
        } else if (item == "last") {
            chosen.insert(frames);
        } else if (item == "none") {
        } else if (const size_t dash = item.find('-'); dash != std::string::npos && dash > 0) {
            const int32_t a = frame(item.substr(0, dash)), b = frame(item.substr(dash + 1));
            if (a > b) throw usageError("--save: range " + item + " runs backwards");
            for (int32_t f = a; f <= b; ++f) chosen.insert(f);
        } else if (!item.empty() && item.find_first_not_of("0123456789") == std::string::npos) {
            chosen.insert(frame(item));
        } else {
            throw usageError("--save: '" + item + "' is not a frame number, a range such as 10-12, "
                             "'all', 'none' or 'last'");
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return {chosen.begin(), chosen.end()};
}

}  // namespace

const char *commandName(Command c) {
    for (const CommandInfo &i : kCommands)
        if (i.command == c) return i.name;
    return "?";
}

std::string defaultOut(Command c) {
    for (const CommandInfo &i : kCommands)
        if (i.command == c) return i.out;
    return ".";
}

uint64_t physicalMemoryMiB() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return uint64_t(1) << 20;  // unknown: a TiB
    return uint64_t(pages) * uint64_t(size) >> 20;
}

int32_t autoSheetEvery(int32_t frames) { return (frames + 11) / 12; }

uint32_t autoSheetScale(uint32_t width) { return std::max<uint32_t>(2, (width + 319) / 320); }

Options parseOptions(int argc, const char *const *argv) {
    Options o;
    bool haveCommand = false, haveInput = false;
    std::vector<std::string> given;  // options seen, to check they fit the command
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            if (arg.rfind("--", 0) != 0) throw usageError("unknown option " + arg + " (see --help)");
            const size_t eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const auto &table = specs();
            const auto spec = std::find_if(table.begin(), table.end(), [&](const Spec &s) { return name == s.name; });
            if (spec == table.end()) throw usageError("unknown option --" + name + " (see --help)");
            std::string value;
            if (spec->value) {
                if (eq != std::string::npos) value = arg.substr(eq + 1);
                else if (i + 1 < argc) value = argv[++i];
                else throw usageError("--" + name + " needs a value (" + spec->value + ")");
            } else if (eq != std::string::npos) {
                throw usageError("--" + name + " takes no value");
            }
            spec->set(o, value);
            given.push_back(name);
            continue;
        }
        if (!haveCommand) {
            const auto info = std::find_if(std::begin(kCommands), std::end(kCommands),
                                           [&](const CommandInfo &c) { return arg == c.name; });
            if (info == std::end(kCommands))
                throw usageError("unknown command '" + arg + "' (demo, squares, rounds, ripples or picture; see --help)");
            o.command = info->command;
            haveCommand = true;
        } else if (!haveInput) {
            o.input = arg;
            haveInput = true;
        } else {
            throw usageError("unexpected argument '" + arg + "': one INPUT.png at most");
        }
    }
    if (o.help) return o;
    if (!haveCommand) throw usageError("no command given (demo, squares, rounds, ripples or picture; see --help)");

    for (const std::string &name : given) {
        const auto &table = specs();
        const Spec &s = *std::find_if(table.begin(), table.end(), [&](const Spec &t) { return name == t.name; });
        if (!(s.commands & bit(o.command)))
            throw usageError("--" + name + " does not apply to " + commandName(o.command) + " (see --help)");
    }
    if (haveInput && std::find(given.begin(), given.end(), "size") != given.end())
        throw usageError("--size is for the built-in picture; it cannot resize " + o.input);
    if (o.sheetEvery > o.frames)
        throw usageError("--sheetEvery: " + std::to_string(o.sheetEvery) + " is beyond the last frame, " +
                         std::to_string(o.frames) + " (see --frames)");
    if (o.sheetEvery == 0) o.sheetEvery = autoSheetEvery(o.frames);
    o.saveFrames = parseFrameList(o.saveList, o.frames);
    if (o.out.empty()) o.out = defaultOut(o.command);
    if (o.maxMemoryMiB == 0) o.maxMemoryMiB = physicalMemoryMiB();
    return o;
}

std::string helpText() {
    std::string h =
        "Usage: qtp-render COMMAND [INPUT.png] [OPTIONS]\n"
        "\n"
        "Applies QuelvarinTestPlugin's effects to a PNG picture, or to a built-in\n"
        "picture when no INPUT.png is given. The module is loaded and called the way\n"
        "a VM does: from $QTP_PLUGIN when set, else the library this build made.\n"
        "\n"
        "INPUT.png may be any PNG: grey, grey+alpha, RGB, RGBA or palette, 1 to 16\n"
        "bits a sample, interlaced or not; 16-bit samples keep their high byte.\n"
        "\n"
        "Commands:\n";
    for (const CommandInfo &c : kCommands) {
        std::string name = c.name;
        name.resize(10, ' ');
        h += "  " + name + c.summary + "\n";
    }
    const char *section = "";
    for (const Spec &s : specs()) {
        if (std::string(section) != s.section) {
            section = s.section;
            h += std::string("\n") + section + ":\n";
        }
        std::string left = std::string("  --") + s.name + (s.value ? std::string(" ") + s.value : "");
        if (left.size() < 25) left.resize(25, ' ');
        else left += "\n" + std::string(25, ' ');
        h += left + s.help + (s.fallback.empty() ? "" : "  [default: " + s.fallback + "]") + "\n";
    }
    h += "\n"
         "Exit status: 0 when everything was written, 1 for a bad input file or a\n"
         "failed primitive (nothing is written then), 2 for a bad command line.\n";
    return h;
}

}  // namespace qtp::render
