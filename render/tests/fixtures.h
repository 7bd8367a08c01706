// What the renderer's end-to-end tests share: running the built program,
// fresh folders, PNG fixtures written sample by sample, an independent
// reader for the renderer's output, and the module driven directly.
#ifndef QTP_RENDER_TESTS_FIXTURES_H
#define QTP_RENDER_TESTS_FIXTURES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qtp::render::test {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
    double peakMiB = 0;  // the most memory it held at once (its peak resident size)
};

// Runs the built qtp-render in `folder` with `args`; `env` entries
// (NAME=VALUE) are added to the environment.
RunResult runRenderer(const std::vector<std::string> &args, const std::string &folder,
                      const std::vector<std::string> &env = {});

// Any program (`command` starts with its path) with standard input from
// `input` (a file; /dev/null when empty).
RunResult runCommand(const std::vector<std::string> &command, const std::string &folder,
                     const std::vector<std::string> &env = {}, const std::string &input = "");

// The built qtp-render with standard output a pipe whose reader has
// already closed it.
RunResult runIntoClosedPipe(const std::vector<std::string> &args, const std::string &folder);

// The prefix that runs a command as the unprivileged user nobody; empty
// when that cannot be done here (not root, or no setpriv).
std::vector<std::string> asNobody();

// Starts it without waiting, output discarded; waitFor answers its status.
int startRenderer(const std::vector<std::string> &args, const std::string &folder);
int waitFor(int pid);

// The same on a pseudo-terminal: everything the program wrote to it. When
// `interruptAfter` is given, the program gets SIGINT as soon as that text
// has appeared; `status` receives its exit status (128 + signal).
std::string runOnTerminal(const std::vector<std::string> &args, const std::string &folder,
                          const std::string &interruptAfter = "", int *status = nullptr);

std::string freshFolder();

// Whether anything (a file, folder or link target) is at `path`.
bool exists(const std::string &path);
std::vector<std::string> filesIn(const std::string &folder);  // sorted, hidden ones too
std::string readBytes(const std::string &path);
void writeBytes(const std::string &path, const std::string &bytes);

// A PNG fixture given as raw samples: `channels` samples a pixel of
// `bitDepth` bits each (palette indexes for a palette picture).
struct PngSpec {
    int colorType = 6;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> samples;
    std::vector<uint32_t> palette;  // 0xRRGGBB entries
    std::vector<uint8_t> paletteAlpha;  // tRNS for the first entries
    int transparentGrey = -1;  // tRNS for a grey picture
    int transparentRgb[3] = {-1, -1, -1};
};
int channelsOf(int colorType);
void writePng(const std::string &path, const PngSpec &spec);

// An 8-bit RGBA PNG of pixel words.
void writeWordsPng(const std::string &path, uint32_t width, uint32_t height, const std::vector<uint32_t> &words);

// The renderer's output read with libpng's simplified reader: pixel words,
// alpha 0xFF where the file has no alpha channel.
struct Decoded {
    uint32_t width = 0, height = 0;
    bool alpha = false;
    std::vector<uint32_t> words;
};
Decoded readOutput(const std::string &path);

// A JPEG of pixel words (their alpha ignored) through libjpeg-turbo: grey,
// colour (YCbCr) or CMYK, whose four samples a pixel are the words' red,
// green, blue and alpha bytes, written as Adobe's inverted samples;
// progressive or baseline; with an EXIF orientation (0: none) in the
// given byte order.
struct JpegSpec {
    enum Kind { Colour, Grey, Cmyk } kind = Colour;
    bool progressive = false;
    int quality = 100;
    int orientation = 0;
    bool bigEndianExif = false;
};
std::string jpegBytes(uint32_t width, uint32_t height, const std::vector<uint32_t> &words, const JpegSpec &spec = {});

// A picture of unrelated colours and alpha bytes from 0x00 to 0xFF, so that
// any pixel taken from the wrong place, or any channel mixed up, shows.
std::vector<uint32_t> fixtureWords(uint32_t width, uint32_t height);

// The words with their alpha bytes set: what a file without alpha gives.
std::vector<uint32_t> opaque(std::vector<uint32_t> words);

// A chunk with its length and checksum, and a file of just a header.
std::string pngChunk(const char *type, const std::string &data);
std::string headerOnlyPng(uint32_t width, uint32_t height);

// Runs fn on a thread of its own, whose random sequence from the module
// starts afresh, as the renderer's does.
void onFreshThread(const std::function<void()> &fn);

}  // namespace qtp::render::test

#endif
