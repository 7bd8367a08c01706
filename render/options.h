// The command line: a command, an optional input PNG and named options, each
// with a default, a range and the commands it applies to.
#ifndef QTP_RENDER_OPTIONS_H
#define QTP_RENDER_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

namespace qtp::render {

enum class Command { Demo, Squares, Rounds, Ripples, Picture };
enum class Canvas { White, Black, Picture };

const char *commandName(Command c);

struct Options {
    Command command = Command::Demo;
    std::string input;  // empty: the built-in picture
    uint32_t builtinWidth = 480, builtinHeight = 320;

    int32_t dotSize = 2;
    int32_t radius = 4;
    int32_t spacing = 3;
    int32_t squaresRepeat = 60;  // --repeat sets both
    int32_t roundsRepeat = 30;
    Canvas canvas = Canvas::White;

    int32_t maxDrops = 24;
    int32_t frames = 48;
    std::string saveList = "last";    // --save as given
    std::vector<int32_t> saveFrames;  // rising, each from 1 to frames
    int32_t sheetEvery = 0;           // 0: chosen from frames
    int32_t sheetColumns = 4;
    int32_t sheetScale = 0;           // 0: chosen from the width

    std::string out;  // empty: the command's default
    bool keepAlpha = false;
    uint64_t maxMemoryMiB = 0;  // 0: the machine's memory

    bool help = false;
};

// Throws a usage Error (exit status 2) naming the option or argument at fault.
Options parseOptions(int argc, const char *const *argv);

// Every command and option, with its default.
std::string helpText();

// The default --out of each command.
std::string defaultOut(Command c);

// The machine's physical memory in MiB: the default --maxMemory.
uint64_t physicalMemoryMiB();

// Frames of the contact sheet when --sheetEvery is not given: about a dozen.
int32_t autoSheetEvery(int32_t frames);
// Its reduction when --sheetScale is not given: half size, or less for
// pictures wider than 640 pixels so that tiles stay at most 320 wide.
uint32_t autoSheetScale(uint32_t width);

}  // namespace qtp::render

#endif
