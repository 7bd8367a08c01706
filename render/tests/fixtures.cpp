/*
 * Runs the program under test as a child process, and makes and reads the pictures its tests
 * compare. Captured runs go through spawn(), which sends the child's output to temporary files,
 * waits, and reads them back; the terminal run and the start without waiting create their process
 * themselves. Pixels travel as 0xAARRGGBB words: the writers turn them into PNG samples or JPEG
 * rows, and readOutput() turns a PNG back into words. Folders from freshFolder() go into one
 * locked list that googletest has emptied after the tests. A process from startRenderer() stays
 * unreaped until waitFor() is called.
 */
#include "fixtures.h"

#include <png.h>
#include <zlib.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace qtp::render::test {

namespace {

// The pointers lead into the strings of `args`, which must outlive the result unchanged. The
// closing null is how exec finds the end.
std::vector<char *> argvOf(std::vector<std::string> &args) {
    std::vector<char *> v;
    for (std::string &a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

// Follows the shell's convention: exit 3 gives 3, death by SIGINT (2) gives 130, by SIGPIPE (13)
// gives 141.
int statusOf(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

RunResult runRenderer(const std::vector<std::string> &args, const std::string &folder,
                      const std::vector<std::string> &env) {
    std::vector<std::string> all{QTP_RENDER_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    return runCommand(all, folder, env);
}

namespace {

// Runs `command` with standard output to `outFd` (a temporary file, read
// back into `out`, when it is -1).
RunResult spawn(const std::vector<std::string> &command, const std::string &folder, const std::vector<std::string> &env,
                const std::string &input, int toFd) {
    std::vector<std::string> all = command;
    std::vector<std::string> environment;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        // Compares names up to and including '=', so that "A=1" replaces "A=0" but leaves "AB=0".
        // Entries need their '=': without one the compared length is 0, which matches every
        // variable.
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string &n) {
            return entry.compare(0, n.find('=') + 1, n, 0, n.find('=') + 1) == 0;
        });
        if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());

    // Writable arrays, because mkstemp() puts the real name in place of the X's; the names serve
    // again for reading and removing.
    char outName[] = "/tmp/qtp-render-out-XXXXXX", errName[] = "/tmp/qtp-render-err-XXXXXX";
    const int outFd = ::mkstemp(outName), errFd = ::mkstemp(errName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With a caller's descriptor the temporary file stays empty, and so does `out`.
    posix_spawn_file_actions_adddup2(&actions, toFd >= 0 ? toFd : outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    // Actions run in the order added: `input` is opened before the change of folder, so a relative
    // path counts from the test program's own folder.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char *> argv = argvOf(all), envp = argvOf(environment);
    pid_t pid;
    RunResult r;
    // There is no search of PATH. If the start fails, status keeps its initial -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int raw = 0;
        // wait4() gives the usage of this child; getrusage() would give the largest of all
        // children so far.
        struct rusage usage {};
        ::wait4(pid, &raw, 0, &usage);
        r.status = statusOf(raw);
        // Linux counts ru_maxrss in KiB: 49152 becomes 48.
        r.peakMiB = double(usage.ru_maxrss) / 1024;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFd);
    ::close(errFd);
    // Read after the child has ended, so the files are complete. Files also spare the child from
    // blocking on a full pipe that nobody empties.
    r.out = readBytes(outName);
    r.err = readBytes(errName);
    ::unlink(outName);
    ::unlink(errName);
    return r;
}

}  // namespace

RunResult runCommand(const std::vector<std::string> &command, const std::string &folder,
                     const std::vector<std::string> &env, const std::string &input) {
    return spawn(command, folder, env, input, -1);
}

// The read end is closed before the spawn, or the child would inherit it and count as a reader
// itself. Look at status and `err`; `out` is empty here.
RunResult runIntoClosedPipe(const std::vector<std::string> &args, const std::string &folder) {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    ::close(ends[0]);  // the reader has gone before the first byte
    std::vector<std::string> all{QTP_RENDER_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    RunResult r = spawn(all, folder, {}, "", ends[1]);
    ::close(ends[1]);
    return r;
}

std::vector<std::string> asNobody() {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) return {};
    // Root's supplementary groups are dropped too, since they could still grant access. The "--"
    // keeps setpriv from taking the command's options as its own.
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

int startRenderer(const std::vector<std::string> &args, const std::string &folder) {
    std::vector<std::string> all{QTP_RENDER_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char *> argv = argvOf(all);
    pid_t pid = -1;
    // A failed start answers -1. Don't hand that to waitFor(): waitpid() takes it to mean any
    // child.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Call it once for a process: the first call reaps it, and its status is gone afterwards.
int waitFor(int pid) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return statusOf(raw);
}

std::string runOnTerminal(const std::vector<std::string> &args, const std::string &folder,
                          const std::string &interruptAfter, int *status) {
    std::vector<std::string> all{QTP_RENDER_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    // Built before the fork, as a child forked from a program with threads must not allocate
    // memory before exec.
    std::vector<char *> argv = argvOf(all);
    int master = -1;
    // The child's input, output and error are all the terminal, so `seen` mixes both streams, and
    // newlines arrive as CR LF under the default settings.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // On failure the child leaves by _exit(), which runs none of the test program's exit
        // handlers and flushes none of its copied buffers.
        if (::chdir(folder.c_str()) == 0) ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string seen;
    bool interrupted = false;
    char buf[4096];
    // Linux reports EIO, not end of file, once the child's side is closed, so a negative result is
    // a normal end here.
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) {
        seen.append(buf, size_t(n));
        // Searches all the text so far, because the awaited words may be split between two reads.
        // The flag limits it to one signal.
        if (!interruptAfter.empty() && !interrupted && seen.find(interruptAfter) != std::string::npos) {
            ::kill(pid, SIGINT);
            interrupted = true;
        }
    }
    ::close(master);
    // Waiting comes after reading: a child with much to say would block on a full terminal buffer
    // and not end.
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    if (status) *status = statusOf(raw);
    return seen;
}

namespace {

// The folders freshFolder() made, removed with all they hold when the test
// program ends, so that a run of the suite leaves the temporary folder as
// it found it. Tests make some of them read-only; those are opened up first.
class TemporaryFolders : public ::testing::Environment {
public:
    void add(const std::string &path) {
        std::lock_guard<std::mutex> lock(mutex_);
        made_.push_back(path);
    }
    // Errors are collected and passed over, so that one stubborn folder does not keep the others
    // from being removed.
    void TearDown() override {
        namespace fs = std::filesystem;
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string &path : made_) {
            std::error_code ignored;
            // The top folder comes first, since the iterator below could not list it without read
            // permission.
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
            // The iterator yields a folder before entering it, so the body opens it up in time for
            // the next step. Links are skipped, because permissions() would follow them and change
            // their target.
            for (auto it = fs::recursive_directory_iterator(path, ignored); it != fs::recursive_directory_iterator();
                 it.increment(ignored))
                if (it->is_directory(ignored) && !it->is_symlink(ignored))
                    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            fs::remove_all(path, ignored);
        }
        made_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> made_;
};

// googletest owns and deletes the object. Registration must precede RUN_ALL_TESTS(), which
// initialization at program start ensures.
TemporaryFolders *const g_folders =
    static_cast<TemporaryFolders *>(::testing::AddGlobalTestEnvironment(new TemporaryFolders));

}  // namespace

// mkdtemp() writes the final name into `path` itself, which is then noted for removal.
std::string freshFolder() {
    std::string path = ::testing::TempDir() + "qtp-render-XXXXXX";
    if (!::mkdtemp(path.data())) throw std::runtime_error("cannot make a folder under " + ::testing::TempDir());
    g_folders->add(path);
    return path;
}

// stat() follows links, so a link whose target is missing counts as absent.
bool exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A folder that cannot be opened gives an empty list, just as an empty one does. Sorting makes up
// for readdir()'s arbitrary order.
std::vector<std::string> filesIn(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = ::opendir(folder.c_str())) {
        while (const dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string.
std::string readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// function returns.
void writeBytes(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

int channelsOf(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette indexes
    }
}

// Needs width * height * channels samples, row by row, each below 2^bitDepth; a larger sub-byte
// sample would spill into its neighbour's bits.
void writePng(const std::string &path, const PngSpec &spec) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Without error callbacks libpng prints its message and jumps back here, so this precedes the
    // writing calls.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed writing " + path);
    png_init_io(png, f);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (uint32_t c : spec.palette) palette.push_back({png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_color_16 colour{};
    if (!spec.paletteAlpha.empty())
        png_set_tRNS(png, info, spec.paletteAlpha.data(), int(spec.paletteAlpha.size()), nullptr);
    // Negative means none, which leaves 0, black, free to be the transparent value.
    if (spec.transparentGrey >= 0) {
        colour.gray = png_uint_16(spec.transparentGrey);
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    if (spec.transparentRgb[0] >= 0) {
        colour.red = png_uint_16(spec.transparentRgb[0]);
        colour.green = png_uint_16(spec.transparentRgb[1]);
        colour.blue = png_uint_16(spec.transparentRgb[2]);
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    // Palette and transparency go out here, ahead of the image data, so they must be set by now.
    png_write_info(png, info);

    // Rows packed as the file stores them: sub-byte samples from the high
    // bits down, 16-bit samples big-endian.
    const size_t perRow = size_t(spec.width) * channelsOf(spec.colorType);
    // Rounds up to whole bytes: 5 samples of 2 bits are 10 bits, (10 + 7) / 8 = 2 bytes.
    const size_t rowBytes = (perRow * spec.bitDepth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(spec.height, std::vector<png_byte>(rowBytes, 0));
    for (uint32_t y = 0; y < spec.height; ++y) {
        for (size_t i = 0; i < perRow; ++i) {
            const uint16_t v = spec.samples[y * perRow + i];
            png_byte *row = rows[y].data();
            if (spec.bitDepth == 16) {
                row[2 * i] = png_byte(v >> 8);
                row[2 * i + 1] = png_byte(v);
            } else if (spec.bitDepth == 8) {
                row[i] = png_byte(v);
            } else {
                const size_t bit = i * spec.bitDepth;
                // Relies on the rows starting as zeros. With 2-bit samples, i = 5 gives bit 10:
                // byte 1, shift 8 - 2 - 2 = 4, so a sample of 3 adds 0x30.
                row[bit / 8] |= png_byte(v << (8 - spec.bitDepth - bit % 8));
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto &r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());  // all seven passes when interlaced
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Relies on PngSpec's defaults for colour type and depth. The word 0x80FF0000 becomes the samples
// 255, 0, 0, 128.
void writeWordsPng(const std::string &path, uint32_t width, uint32_t height, const std::vector<uint32_t> &words) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    for (uint32_t w : words)
        spec.samples.insert(spec.samples.end(),
                            {uint16_t(w >> 16 & 0xFF), uint16_t(w >> 8 & 0xFF), uint16_t(w & 0xFF), uint16_t(w >> 24)});
    writePng(path, spec);
}

Decoded readOutput(const std::string &path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Decoded d;
    if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error(path + ": " + image.message);
    d.width = image.width;
    d.height = image.height;
    // Taken before the next line replaces the file's own format with the one wanted for the
    // pixels.
    d.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    // The size macro depends on the format, so the format has to be set first.
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        throw std::runtime_error(path + ": " + image.message);
    for (size_t i = 0; i < bytes.size(); i += 4)
        d.words.push_back(uint32_t(bytes[i + 3]) << 24 | uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 |
                          bytes[i + 2]);
    return d;
}

// The length counts the data alone, while the checksum covers type and data. `type` must have four
// characters.
std::string pngChunk(const char *type, const std::string &data) {
    std::string c;
    const uint32_t n = uint32_t(data.size());
    c += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    c += std::string(type, 4) + data;
    const uint32_t crc = uint32_t(::crc32(::crc32(0, reinterpret_cast<const Bytef *>(type), 4),
                                          reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
    c += {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    return c;
}

// There is no image data, so a reader learns a size of any magnitude but finds no pixels. The last
// five header bytes are 8 bits a sample, RGBA, and the standard compression, filter and no
// interlacing.
std::string headerOnlyPng(uint32_t width, uint32_t height) {
    std::string ihdr = {char(width >> 24),
                        char(width >> 16),
                        char(width >> 8),
                        char(width),
                        char(height >> 24),
                        char(height >> 16),
                        char(height >> 8),
                        char(height),
                        8,
                        6,
                        0,
                        0,
                        0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IEND", "");
}

// Returns when fn has finished. An exception leaving fn would end the program, as it cannot cross
// the thread.
void onFreshThread(const std::function<void()> &fn) {
    std::thread t(fn);
    t.join();
}

}  // namespace qtp::render::test

namespace qtp::render::test {

std::string jpegBytes(uint32_t width, uint32_t height, const std::vector<uint32_t> &words, const JpegSpec &spec) {
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);  // a fixture that cannot be written ends the test program
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = spec.kind == JpegSpec::Grey ? 1 : spec.kind == JpegSpec::Cmyk ? 4 : 3;
    c.in_color_space = spec.kind == JpegSpec::Grey ? JCS_GRAYSCALE : spec.kind == JpegSpec::Cmyk ? JCS_CMYK : JCS_RGB;
    // Chooses its settings from the input colour space, so that must be set before; quality and
    // progression come after, or they would be overwritten.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, spec.quality, TRUE);
    if (spec.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // libjpeg accepts extra markers between the start of compression and the first row.
    if (spec.orientation > 0) {
        const bool be = spec.bigEndianExif;
        auto u16 = [&](unsigned v) {
            return be ? std::string{char(v >> 8), char(v & 0xFF)} : std::string{char(v & 0xFF), char(v >> 8)};
        };
        auto u32 = [&](unsigned v) { return be ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16); };
        // A minimal TIFF directory. The offset 8 counts from the byte order mark, and the single
        // entry is tag 0x0112 holding one 16-bit value. That value fills the front half of a
        // 4-byte field, so the zero padding follows it in either byte order.
        const std::string exif = std::string("Exif\0\0", 6) + (be ? "MM" : "II") + u16(42) + u32(8) + u16(1) +
                                 u16(0x0112) + u16(3) + u32(1) + u16(unsigned(spec.orientation)) + u16(0) + u32(0);
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.data()), unsigned(exif.size()));
    }
    std::vector<JSAMPLE> row(size_t(width) * unsigned(c.input_components));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t w = words[size_t(y) * width + x];
            // The first input_components of these are used, so a grey picture takes the red byte
            // and not a weighted brightness.
            const JSAMPLE s[4] = {JSAMPLE(w >> 16), JSAMPLE(w >> 8), JSAMPLE(w), JSAMPLE(w >> 24)};
            for (int i = 0; i < c.input_components; ++i) row[size_t(x) * c.input_components + i] = s[i];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Buffer and size are final once compression has finished. libjpeg allocated the buffer with
    // malloc() and leaves freeing it to the caller.
    std::string bytes(reinterpret_cast<const char *>(buffer), size);
    std::free(buffer);
    return bytes;
}

// A xorshift sequence from a fixed, nonzero seed, so the words are the same at each call. The
// picture needs at least 3 pixels for the fixed words at its start.
std::vector<uint32_t> fixtureWords(uint32_t width, uint32_t height) {
    std::vector<uint32_t> w(size_t(width) * height);
    uint32_t s = 0x9E3779B9u;
    for (uint32_t &p : w) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        p = s;
    }
    w[0] = 0x00123456u;  // the extremes of alpha are certainly there
    w[1] = 0xFF654321u;
    w[2] = 0x80ABCDEFu;
    return w;
}

// Works on its own copy: 0x00123456 comes back as 0xFF123456, and the caller's words stay as they
// were.
std::vector<uint32_t> opaque(std::vector<uint32_t> w) {
    for (uint32_t &p : w) p |= 0xFF000000u;
    return w;
}

}  // namespace qtp::render::test
