// The command line: a command, an optional input picture (PNG or JPEG) and
// named options, each with a default, a range and the commands it applies
// to.
#ifndef QTP_RENDER_OPTIONS_H
#define QTP_RENDER_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

namespace qtp::render {

// The animation's lossy quality when --lossy is not given: small enough for
// photos, the ripples still plain to see (see the README).
constexpr int32_t kDefaultQuality = 75;

enum class Command { Demo, Squares, Rounds, Ripples, Picture };
enum class Canvas { White, Black, Picture };

const char *commandName(Command c);

struct Options {
    Command command = Command::Demo;
    std::string input;  // empty: the built-in picture; "-": standard input
    uint32_t builtinWidth = 480, builtinHeight = 320;

    // 0: scaled from the picture's size (see scaleDefaults).
    int32_t dotSize = 0;
    int32_t radius = 0;
    int32_t spacing = 0;
    int32_t squaresRepeat = 60;  // --repeat sets both
    int32_t roundsRepeat = 30;
    Canvas canvas = Canvas::White;
    // The colour a picture with alpha is composited over before the effects
    // see it, as 0xRRGGBB; `background < 0` keeps the raw pixel words.
    int64_t background = 0xFFFFFF;

    int32_t maxDrops = 0;
    int32_t frames = 60;
    std::string saveList = "last";  // --save as given
    std::vector<int32_t> saveFrames;  // rising, each from 1 to frames
    int32_t sheetEvery = 0;  // 0: about a dozen tiles, the last frame among them
    int32_t sheetColumns = 4;
    int32_t sheetScale = 0;  // 0: tiles of about 240 pixels, at least 160
    int32_t fps = 25;
    bool animation = true;  // --no-animation: no animation file
    int32_t lossy = kDefaultQuality;  // the animation's WebP quality; -1: lossless
    int32_t compression = -1;  // -1: kDefaultCompression

    std::string out;  // empty: the command's default
    bool keepAlpha = false;
    bool force = false;
    bool quiet = false;
    bool verbose = false;
    uint64_t maxMemoryMiB = 0;  // 0: the machine's memory
    unsigned jobs = 0;  // threads in all; 0: one a core

    bool help = false;
    bool version = false;
    std::vector<std::string> given;  // the options given, by their main names
};

// PNG compression when --compression is not given (see the README for why).
constexpr int32_t kDefaultCompression = 4;

// Throws a usage Error (exit status 2) naming the option or argument at fault.
Options parseOptions(int argc, const char *const *argv);

// Every command and option, with its default and range, within 80 columns.
std::string helpText();

// ripples with --out x.webp (or -): the animation alone.
bool animationAlone(const Options &o);

}  // namespace qtp::render

#endif
