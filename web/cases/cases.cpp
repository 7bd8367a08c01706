// The native module's answers for the wasm builds to match, as JSON.
//
//   qtp-web-cases table OUT.json
//     Runs the table of cases below through the host and writes every step:
//     the objects made, each call's answer, success flag, proxy calls,
//     violations, stack and the bytes of every object it was handed.
//   qtp-web-cases run REQUEST OUT
//     Replays a page's calls (see web/tests/browser.test.mjs): REQUEST is
//     lines of "picture W H FILE" (pixel words, little-endian), then
//     "squares|rounds|ripples|blank|copy ..." steps; OUT gets the
//     destination's words after the last step.
//     "splash X Y S" writes a splash of strength S centred at (X, Y) into
//     the previous heights, as the page and the JavaScript API do between
//     frames. "write" appends the destination's words to OUT there and
//     then, in place of the last step's, so one run answers many cases.
//   qtp-web-cases defaults W H [W H...]
//     Prints qtp-render's defaults for each picture size, one line each:
//     dotSize radius spacing maxDrops.
//   qtp-web-cases bench CASE...
//     Times one run of a benchmark case (see bench() below) for
//     web/bench/bench.mjs.
//
// Each group of the table runs on a thread of its own, so its random
// sequence starts at 1 as it does in a new wasm instance.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "defaults.h"
#include "loaded_module.h"
#include "vm.h"

using qtp::CallResult;
using qtp::LoadedModule;
using qtp::Oop;
using qtp::Vm;

namespace {

// Escapes quotes and backslashes and passes the rest through, so the text must hold no control
// characters for the result to be valid JSON. A path a\b comes out as "a\\b".
std::string quoted(const std::string &s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// Two lowercase digits a byte, high half first, in memory order: the word 0x12345678 reads
// 78563412 on a little-endian machine.
std::string hexBytes(const uint8_t *p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) s += digits[p[i] >> 4], s += digits[p[i] & 15];
    return s;
}

// Puts what `each` answers into the array unescaped, so strings have to go through quoted(). An
// empty vector gives [].
template <class T, class F>
std::string list(const std::vector<T> &v, F each) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + each(v[i]);
    return s + "]";
}

std::string number(int64_t v) { return std::to_string(v); }

// One group: a VM of its own and the steps it took, as JSON objects.
struct Group {
    const LoadedModule &plugin;
    Vm vm;
    // Every entry is a complete JSON object; writeTable() adds the commas between them.
    std::vector<std::string> steps;

    explicit Group(const LoadedModule &p) : plugin(p) { bind(1, 1); }

    // Takes the object's bytes at once, before a call can change them, and hands the oop back so
    // that creation and recording fit in one expression. The count is in elements and the hex in
    // bytes: 35 words give count 35 and 280 digits.
    Oop made(Oop oop, const char *kind) {
        steps.push_back("{\"do\":\"make\",\"kind\":\"" + std::string(kind) + "\",\"oop\":" + number(oop) +
                        ",\"count\":" + number(int64_t(vm.sizeOf(oop))) + ",\"hex\":\"" +
                        hexBytes(vm.data(oop), bytesOf(oop)) + "\"}");
        return oop;
    }
    // sizeOf counts elements, so whatever is not a byte object is taken as four bytes an element:
    // 35 for 35 bytes, 140 for 35 words.
    size_t bytesOf(Oop oop) const { return vm.kind(oop) == qtp::Kind::Bytes ? vm.sizeOf(oop) : vm.sizeOf(oop) * 4; }
    Oop words(const std::vector<uint32_t> &w) { return made(vm.words(w), "words"); }
    Oop words(size_t n) { return made(vm.words(n), "words"); }
    // Recorded as words because the hex carries the exact bits, which decimal text would not do
    // for NaNs.
    Oop floats(const std::vector<float> &f) { return made(vm.floats(f), "words"); }
    Oop bytes(const std::vector<uint8_t> &b) { return made(vm.bytes(b), "bytes"); }
    Oop pointers(size_t n) { return made(vm.pointers(n), "pointers"); }

    void bind(int32_t major, int32_t minor) {
        // The answers must be in place before vm.bind, during which the plugin may ask for them.
        // The result is recorded whatever it is, since a refusal is an answer to match too.
        vm.majorVersionAnswer = major;
        vm.minorVersionAnswer = minor;
        const int answer = vm.bind(plugin);
        std::vector<std::string> ops;
        for (const qtp::Op &op : vm.lastOps()) ops.push_back(op.text());
        steps.push_back("{\"do\":\"bind\",\"major\":" + number(major) + ",\"minor\":" + number(minor) +
                        ",\"answer\":" + number(answer) + ",\"ops\":" + list(ops, quoted) + "}");
    }

    // heights: the arguments that are height buffers, whose NaNs may carry
    // another payload on another CPU.
    void call(const char *primitive, Oop receiver, const std::vector<Oop> &args, std::vector<Oop> heights = {}) {
        // The objects' bytes are read after this returns, so they show what the primitive wrote.
        // The receiver is recorded by number alone, unless it is an argument as well.
        const CallResult r = vm.call(plugin, primitive, receiver, args);
        std::string objects = "{";
        std::vector<Oop> seen;
        for (Oop a : args) {
            // Integers have no bytes to show, and an object passed twice would repeat a key in the
            // JSON object: the arguments {a, a, p, c} write a once.
            if (Vm::isInteger(a) || std::find(seen.begin(), seen.end(), a) != seen.end()) continue;
            seen.push_back(a);
            // The current object is already in `seen`, so a size of 1 means it is the first and
            // takes no comma.
            objects +=
                (seen.size() > 1 ? "," : "") + quoted(number(a)) + ":\"" + hexBytes(vm.data(a), bytesOf(a)) + "\"";
        }
        objects += "}";
        steps.push_back("{\"do\":\"call\",\"primitive\":" + quoted(primitive) + ",\"receiver\":" + number(receiver) +
                        ",\"args\":" + list(args, [](Oop o) { return number(o); }) +
                        ",\"heights\":" + list(heights, [](Oop o) { return number(o); }) +
                        ",\"returned\":" + number(r.returned) + ",\"failed\":" + (r.failed ? "true" : "false") +
                        ",\"ops\":" + list(r.opTexts(), quoted) + ",\"violations\":" + list(r.violations, quoted) +
                        ",\"stack\":" + list(vm.stack, [](int32_t e) { return number(e); }) +
                        ",\"objects\":" + objects + "}");
        // The step above has copied the stack, so it can be emptied now; otherwise what this call
        // left would show up in the next call's record.
        vm.stack.clear();
    }
};

Oop I(int32_t v) { return Vm::integer(v); }

// Pixel words that differ in every byte position, alpha of both halves.
std::vector<uint32_t> pixels(size_t count, uint32_t salt = 0) {
    std::vector<uint32_t> p(count);
    for (size_t n = 0; n < count; ++n) {
        const uint32_t i = uint32_t(n);
        // The top byte and the lower three are computed apart, each shifted by the salt. With salt
        // 0, pixel 0 is 0x35000000 and pixel 1 is 0xDC2F1A3B; with salt 1, pixel 0 is 0x36010101.
        p[n] = (((i * 167u + 0x35u + salt) ^ (i >> 8)) & 0xFFu) << 24 | ((i * 0x2F1A3Bu + salt * 0x10101u) & 0xFFFFFFu);
    }
    return p;
}

// Advances the caller's state and answers the new value: 1 becomes 270369. Zero maps to itself, so
// a generator stepped by this alone needs a seed other than zero.
uint32_t mix(uint32_t &s) {  // xorshift, for inputs only
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    return s;
}

std::vector<float> smallHeights(size_t count, uint32_t seed) {
    std::vector<float> h(count);
    // Gives -250 to 250 in steps of an eighth, all exact as floats. Seed 1 draws 270369, whose
    // remainder is 2302, and so starts with 302 / 8 = 37.75.
    for (float &v : h) v = float(int32_t(mix(seed) % 4001) - 2000) / 8.0f;
    return h;
}

// Every float bit pattern is fair: NaNs of any payload, infinities, huge
// values whose differences leave the 32-bit range, denormals.
std::vector<float> wildHeights(size_t count, uint32_t seed) {
    std::vector<float> h(count);
    for (float &v : h) {
        uint32_t b = mix(seed);
        // Words divisible by 3 keep their sign and get a magnitude from 2^29 to just under 2^33:
        // the word 3 becomes 0x4E000003. The others stay as drawn, which is where the NaNs,
        // infinities and denormals come from.
        if (b % 3 == 0) b = (b & 0x80000000u) | (0x4E000000u + (b % 0x02000000u));  // around 2^29..2^32
        // Copies the bits; an assignment would convert the integer's value instead.
        std::memcpy(&v, &b, 4);
    }
    return h;
}

using Table = std::vector<std::pair<std::string, std::function<void(Group &)>>>;

// Groups share no VM and no random sequence, so one can be added or moved without changing
// another's answers. Within a group the order of calls does matter.
Table table() {
    Table t;
    t.push_back({"binding", [](Group &g) {
                     // The group was already bound at 1.1 when it was made, so its record holds
                     // eight binds. The last pair comes back to 1.1 after the other versions.
                     const int32_t versions[][2] = {{1, 1}, {1, 0}, {1, 9}, {1, -1}, {2, 1}, {0, 1}, {1, 1}};
                     for (auto &v : versions) g.bind(v[0], v[1]);
                 }});
    t.push_back({"add", [](Group &g) {
                     // 1073741823 and -1073741824 are the ends of a 31-bit signed integer. Some
                     // sums land on an end, and others just past it: 1073741823 + 1 and 536870912
                     // + 536870912 are both 2^30.
                     const int32_t pairs[][2] = {
                         {3, 4},           {-5, 2},           {0, 0},           {1073741823, 0},
                         {1073741823, 1},  {-1073741824, -1}, {-1073741824, 0}, {536870912, 536870912},
                         {-7, -1073741824}};
                     for (auto &p : pairs) g.call("primitiveAdd", I(0), {I(p[0]), I(p[1])});
                     // An object in place of an integer: as the first argument, as the second,
                     // then as both and the receiver too.
                     const Oop o = g.words({1, 2});
                     g.call("primitiveAdd", I(0), {o, I(1)});
                     g.call("primitiveAdd", I(0), {I(1), o});
                     g.call("primitiveAdd", o, {o, o});
                 }});
    // Dots: each size and several calls on one destination, on odd sizes of
    // picture; the source as destination; then every kind of wrong argument.
    for (int round = 0; round < 2; ++round) {
        const char *primitive = round ? "primitivePointillize2Params" : "primitivePointillize";
        // The width is an Oop so that a failure case can pass an object there. The fifth argument
        // follows from the size as size % 3 + 1: sizes 1, 2 and 3 give 2, 3 and 1.
        auto args = [round](Oop src, Oop dst, Oop width, int32_t size) {
            std::vector<Oop> a = {src, dst, width, I(size)};
            if (round) a.push_back(I(size % 3 + 1));
            return a;
        };
        // Captures by copy, because the group runs after this loop has ended and `primitive` and
        // `args` are gone.
        t.push_back({round ? "rounds" : "squares", [=](Group &g) {
                         const int32_t shapes[][2] = {{23, 17}, {64, 48}, {5, 3}, {1, 9}, {130, 7}};
                         // Seven sizes on five shapes, and one shared-object call a shape, make 40
                         // calls on one random sequence: adding or moving one can change the
                         // answers of those after it.
                         const int32_t sizes[] = {1, 2, 3, 5, 8, 21, 30};
                         uint32_t salt = 0;
                         for (auto &s : shapes) {
                             const Oop src = g.words(pixels(size_t(s[0]) * s[1], ++salt));
                             // The destination starts with pixels of its own, from another salt,
                             // so a word that a call leaves alone can be told from one it wrote.
                             // It then carries over from size to size.
                             const Oop dst = g.words(pixels(size_t(s[0]) * s[1], ++salt));
                             for (int32_t size : sizes) g.call(primitive, I(0), args(src, dst, I(s[0]), size));
                             g.call(primitive, I(0), args(dst, dst, I(s[0]), 2));  // one object both
                         }
                     }});
        t.push_back({std::string(round ? "rounds" : "squares") + " failures", [=](Group &g) {
                         const Oop src = g.words(pixels(35)), dst = g.words(pixels(35, 9));
                         // Both have 35 elements, the count of a 7 x 5 picture, so it is their
                         // kind that is wrong and not their element count.
                         const Oop bytes = g.bytes(std::vector<uint8_t>(35, 0x5A)), ptrs = g.pointers(35);
                         // The vector is spelled out because a bare {7} would pick the overload
                         // that takes a size and make seven words.
                         const Oop longer = g.words(pixels(36)), one = g.words(std::vector<uint32_t>{7});
                         g.call(primitive, I(0), args(bytes, dst, I(7), 1));
                         g.call(primitive, I(0), args(I(35), dst, I(7), 1));
                         g.call(primitive, I(0), args(src, ptrs, I(7), 1));
                         g.call(primitive, I(0), args(src, dst, one, 1));
                         // args() takes the size as a plain integer, so an object in that place
                         // has to be put in afterwards.
                         std::vector<Oop> a = args(src, dst, I(7), 1);
                         a[3] = one;
                         g.call(primitive, I(0), a);
                         if (round) {
                             // Built afresh, so that the size is an integer again and the fifth
                             // argument is the one thing wrong.
                             a = args(src, dst, I(7), 1);
                             a[4] = bytes;
                             g.call(primitive, I(0), a);
                         }
                         g.call(primitive, I(0), args(src, longer, I(7), 1));
                         g.call(primitive, I(0), args(longer, dst, I(7), 1));
                         g.call(primitive, I(0), args(src, dst, I(0), 1));  // no rows
                         // A valid call after the bad ones shows whether a rejected call moved the
                         // random sequence or changed the destination.
                         g.call(primitive, I(0), args(src, dst, I(7), 1));  // and the sequence goes on
                     }});
    }
    // Ripples: frames of small and wild heights, word and byte buffers,
    // sizes below, at and around the rows' block width; then aliasing.
    t.push_back({"ripples", [](Group &g) {
                     // The third number picks the height buffers: 1 for floats, 0 for byte
                     // objects.
                     const int32_t shapes[][3] = {{40, 30, 1}, {3, 3, 0}, {2, 9, 1}, {17, 5, 0}, {9, 11, 1}};
                     uint32_t seed = 7;
                     for (auto &s : shapes) {
                         const size_t n = size_t(s[0]) * s[1];
                         const Oop src = g.words(pixels(n, seed)), dst = g.words(n);
                         Oop prev, cur;
                         if (s[2]) {
                             prev = g.floats(smallHeights(n, ++seed));
                             cur = g.floats(smallHeights(n, ++seed));
                         } else {
                             // Three bytes more than the cells need: a 3 x 3 picture gets 39 here
                             // and 36 in the current buffer, and both hold nine whole words.
                             std::vector<uint8_t> b(n * 4 + 3);
                             // ++seed is the variable itself, so mix() stores its new state back
                             // into it and the next byte goes on from there. smallHeights() takes
                             // a copy, so there the seed moves by one.
                             for (uint8_t &x : b) x = uint8_t(mix(++seed));
                             prev = g.bytes(b);
                             cur = g.bytes(std::vector<uint8_t>(n * 4, 0));
                         }
                         // maxDrops runs 1, 8, 15 and round again. The buffers are kept between
                         // frames, so each frame starts from the heights the last one left.
                         for (int frame = 0; frame < 6; ++frame)
                             g.call("primitiveWaterRipples1", I(0),
                                    {src, dst, I(s[0]), I(frame % 3 * 7 + 1), prev, cur}, {prev, cur});
                     }
                 }});
    t.push_back({"ripples wild heights", [](Group &g) {
                     for (int32_t w : {6, 7, 33}) {
                         const size_t n = size_t(w) * 13;
                         const Oop src = g.words(pixels(n, uint32_t(w))), dst = g.words(n);
                         // Different seeds, 18 and 31 for width 6, keep the two buffers unlike
                         // each other, and none of the seeds used is zero.
                         const Oop prev = g.floats(wildHeights(n, uint32_t(w) * 3)),
                                   cur = g.floats(wildHeights(n, uint32_t(w) * 5 + 1));
                         for (int frame = 0; frame < 4; ++frame)
                             g.call("primitiveWaterRipples1", I(0), {src, dst, I(w), I(3), prev, cur}, {prev, cur});
                     }
                 }});
    t.push_back({"ripples aliasing", [](Group &g) {
                     const int32_t w = 12, n = w * 10;
                     const Oop a = g.words(pixels(n, 1)), b = g.words(pixels(n, 2));
                     const Oop p = g.floats(smallHeights(n, 5)), c = g.floats(smallHeights(n, 6));
                     // In order of source, destination, previous, current: the source is the
                     // destination; one buffer is both heights; pixels serve as previous heights;
                     // the destination is also the current heights; heights serve as pixels. The
                     // four objects carry over from set to set, so the order of the sets affects
                     // the bytes recorded.
                     const Oop sets[][4] = {{a, a, p, c}, {a, b, p, p}, {a, b, a, c}, {a, b, p, b}, {p, b, p, c}};
                     for (auto &s : sets)
                         for (int frame = 0; frame < 2; ++frame)
                             g.call("primitiveWaterRipples1", I(0), {s[0], s[1], I(w), I(5), s[2], s[3]}, {s[2], s[3]});
                 }});
    t.push_back(
        {"ripples failures", [](Group &g) {
             const int32_t w = 5, n = 20;
             const Oop src = g.words(pixels(n)), dst = g.words(n), p = g.floats(smallHeights(n, 1)),
                       c = g.floats(smallHeights(n, 2));
             const Oop bytes = g.bytes(std::vector<uint8_t>(n * 4, 1)), ptrs = g.pointers(n), longer = g.words(n + 1);
             // The picture is 5 x 4. The first seven sets each have one unsuitable argument, such
             // as an object for the width or 21 words for 20 cells; the eighth is valid and shows
             // the state they left behind.
             const std::vector<std::vector<Oop>> bad = {
                 {bytes, dst, I(w), I(3), p, c},  {src, ptrs, I(w), I(3), p, c},   {src, dst, p, I(3), p, c},
                 {src, dst, I(w), p, p, c},       {src, dst, I(w), I(3), ptrs, c}, {src, dst, I(w), I(3), p, I(4)},
                 {src, longer, I(w), I(3), p, c}, {src, dst, I(w), I(3), p, c}};
             // Some of these heights are pointers or an integer; the list is written as numbers,
             // so no bytes are read through it.
             for (auto &a : bad) g.call("primitiveWaterRipples1", I(0), a, {a[4], a[5]});
         }});
    // Long random sequences: every effect in turn, hundreds of calls.
    t.push_back({"long sequence", [](Group &g) {
                     const int32_t w = 48, h = 32, n = w * h;
                     // The heights start at zero, a flat surface, so any waves come from the calls
                     // themselves.
                     const Oop src = g.words(pixels(n, 3)), dst = g.words(n), p = g.floats(std::vector<float>(n)),
                               c = g.floats(std::vector<float>(n));
                     for (int k = 0; k < 300; ++k) {
                         // In every five calls three are ripples, then one of square dots and one
                         // of round ones. Call 3 has size 4; call 4 has radius 5 and spacing 1. A
                         // difference in the random sequence would carry into the calls after it.
                         if (k % 5 == 3)
                             g.call("primitivePointillize", I(0), {src, dst, I(w), I(k % 7 + 1)});
                         else if (k % 5 == 4)
                             g.call("primitivePointillize2Params", I(0), {src, dst, I(w), I(k % 6 + 1), I(k % 4 + 1)});
                         else
                             g.call("primitiveWaterRipples1", I(0), {src, dst, I(w), I(k % 50 + 1), p, c}, {p, c});
                     }
                 }});
    return t;
}

int writeTable(const std::string &out) {
    const LoadedModule &plugin = LoadedModule::shared();
    std::ofstream f(out);
    f << "{\"module\":" << quoted(plugin.path()) << ",\"groups\":[";
    bool first = true;
    for (auto &entry : table()) {
        std::vector<std::string> steps;
        std::thread([&] {
            Group g(plugin);
            entry.second(g);
            steps = std::move(g.steps);
        }).join();
        f << (first ? "" : ",") << "\n{\"name\":" << quoted(entry.first) << ",\"steps\":[";
        for (size_t i = 0; i < steps.size(); ++i) f << (i ? ",\n" : "\n") << steps[i];
        f << "]}";
        first = false;
    }
    f << "]}\n";
    return f.good() ? 0 : 1;
}

// Takes the first `count` words in the machine's own byte order. A longer file is accepted; a
// shorter one sets the fail bit and throws.
std::vector<uint32_t> readWords(const std::string &path, size_t count) {
    std::vector<uint32_t> w(count);
    std::ifstream f(path, std::ios::binary);
    f.read(reinterpret_cast<char *>(w.data()), std::streamsize(count * 4));
    if (!f) throw std::runtime_error("cannot read " + std::to_string(count) + " words from " + path);
    return w;
}

// A splash written by hand into the heights between frames: the module's
// own splash footprint and values (strength x (1 - q / 25) in double
// precision, stored in single precision) at every cell of the splash area
// within 4 of (cx, cy), its centre excepted. web/host.js does the same.
void splash(uint32_t *heights, int32_t width, int32_t height, int32_t cx, int32_t cy, int32_t strength) {
    for (int32_t ox = -4; ox <= 4; ++ox)
        for (int32_t oy = -4; oy <= 4; ++oy) {
            const int32_t q = ox * ox + oy * oy, px = cx + ox, py = cy + oy;
            if (q == 0 || q >= 25 || px <= 0 || py <= 0 || px >= width || py >= height) continue;
            const float v = static_cast<float>(strength * (1.0 - q / 25.0));
            std::memcpy(&heights[size_t(px) + size_t(py) * size_t(width)], &v, 4);
        }
}

// qtp-render's defaults for each WIDTH HEIGHT pair.
int printDefaults(int count, char **sizes) {
    for (int i = 0; i < count; i += 2) {
        qtp::render::Options o;
        o.command = qtp::render::Command::Demo;
        qtp::render::scaleDefaults(o, uint32_t(std::stoul(sizes[i])), uint32_t(std::stoul(sizes[i + 1])));
        std::printf("%d %d %d %d\n", o.dotSize, o.radius, o.spacing, o.maxDrops);
    }
    return 0;
}

// The page's calls, replayed on a fresh thread (random state 1).
int run(const std::string &request, const std::string &out) {
    const LoadedModule &plugin = LoadedModule::shared();
    int status = 0;
    std::thread([&] {
        Vm vm;
        if (vm.bind(plugin) != 1) throw std::runtime_error("setInterpreter refused");
        std::ifstream in(request);
        std::ofstream f(out, std::ios::binary);
        const auto write = [&](Oop words) {
            const std::vector<uint32_t> v = vm.wordsOf(words);
            f.write(reinterpret_cast<const char *>(v.data()), std::streamsize(v.size() * 4));
        };
        std::string line, what;
        int32_t w = 0, h = 0;
        Oop src = 0, dst = 0, prev = 0, cur = 0;
        bool written = false;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            s >> what;
            if (what == "picture") {
                std::string file;
                s >> w >> h >> file;
                src = vm.words(readWords(file, size_t(w) * h));
                dst = vm.words(size_t(w) * h);
                prev = vm.words(size_t(w) * h);
                cur = vm.words(size_t(w) * h);
            } else if (what == "blank") {  // the destination all one word
                uint32_t word;
                s >> std::hex >> word;
                vm.setWords(dst, std::vector<uint32_t>(size_t(w) * h, word));
            } else if (what == "copy") {  // the destination a copy of the picture
                vm.setWords(dst, vm.wordsOf(src));
            } else if (what == "write") {
                write(dst);
                written = true;
            } else if (what == "splash") {
                int32_t x = 0, y = 0, strength = 0;
                s >> x >> y >> strength;
                splash(vm.wordData(prev), w, h, x, y, strength);
            } else {
                int32_t a = 0, b = 0, times = 1;
                std::vector<Oop> args = {src, dst, Vm::integer(w)};
                const char *primitive;
                if (what == "squares") {
                    s >> a >> times, primitive = "primitivePointillize", args.push_back(Vm::integer(a));
                } else if (what == "rounds") {
                    s >> a >> b >> times, primitive = "primitivePointillize2Params";
                    args.push_back(Vm::integer(a)), args.push_back(Vm::integer(b));
                } else if (what == "ripples") {
                    s >> a >> times, primitive = "primitiveWaterRipples1";
                    args.push_back(Vm::integer(a)), args.push_back(prev), args.push_back(cur);
                } else {
                    throw std::runtime_error("unknown step: " + line);
                }
                for (int32_t k = 0; k < times; ++k) {
                    const CallResult r = vm.call(plugin, primitive, Vm::integer(0), args);
                    vm.stack.clear();
                    if (r.failed || !r.violations.empty()) throw std::runtime_error("call failed: " + line);
                }
            }
        }
        if (!written) write(dst);
        status = f.good() ? 0 : 1;
    }).join();
    return status;
}

// One timed run of a benchmark case, on a fresh thread (random state 1) as
// the node benchmark runs it on a fresh instance: `warm` untimed calls, then
// `calls` timed ones; prints the milliseconds per timed call.
//   bench ripples W H MAXDROPS WARM CALLS | squares W H SIZE WARM CALLS |
//   rounds W H RADIUS SPACING WARM CALLS
int bench(const std::vector<std::string> &a) {
    const LoadedModule &plugin = LoadedModule::shared();
    auto n = [&](size_t i) { return int32_t(std::stol(a.at(i))); };
    double ms = 0;
    std::thread([&] {
        Vm vm;
        if (vm.bind(plugin) != 1) throw std::runtime_error("setInterpreter refused");
        const int32_t w = n(1), h = n(2);
        const size_t cells = size_t(w) * h;
        std::vector<uint32_t> picture(cells);
        for (size_t i = 0; i < cells; ++i) picture[i] = uint32_t(i * 2654435761u);
        const Oop src = vm.words(picture), dst = vm.words(cells);
        std::vector<Oop> args = {src, dst, Vm::integer(w)};
        const char *primitive;
        int32_t warm = 0, calls;
        if (a[0] == "ripples") {
            primitive = "primitiveWaterRipples1";
            args.push_back(Vm::integer(n(3))), args.push_back(vm.words(cells)), args.push_back(vm.words(cells));
            warm = n(4), calls = n(5);
        } else if (a[0] == "squares") {
            primitive = "primitivePointillize", args.push_back(Vm::integer(n(3)));
            warm = n(4), calls = n(5);
        } else {
            primitive = "primitivePointillize2Params", args.push_back(Vm::integer(n(3)));
            args.push_back(Vm::integer(n(4))), warm = n(5), calls = n(6);
        }
        LoadedModule::Primitive fn = plugin.primitive(primitive);
        auto once = [&] {  // the call as the wasm host makes it: the stack pushed, the primitive run
            vm.push(Vm::integer(0));
            for (Oop o : args) vm.push(o);
            fn();
            vm.stack.clear();
        };
        for (int32_t k = 0; k < warm; ++k) once();
        const auto start = std::chrono::steady_clock::now();
        for (int32_t k = 0; k < calls; ++k) once();
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / calls;
    }).join();
    std::printf("%.6f\n", ms);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "table" && argc == 3) return writeTable(argv[2]);
        if (mode == "run" && argc == 4) return run(argv[2], argv[3]);
        if (mode == "defaults" && argc > 3 && argc % 2 == 0) return printDefaults(argc - 2, argv + 2);
        if (mode == "bench" && argc > 3) return bench(std::vector<std::string>(argv + 2, argv + argc));
        std::fprintf(stderr,
                     "usage: qtp-web-cases table OUT.json | run REQUEST OUT | defaults W H... | bench CASE...\n");
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qtp-web-cases: %s\n", e.what());
        return 1;
    }
}
