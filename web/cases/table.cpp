// The table of cases: each group of calls on a VM of its own, every step
// written as JSON (qtp-web-cases table).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cases.h"
#include "json.h"
#include "loaded_module.h"
#include "vm.h"

namespace qtp::cases {

namespace {

using qtp::CallResult;
using qtp::LoadedModule;
using qtp::Oop;
using qtp::Vm;

// One group: a VM of its own and the steps it took, as JSON objects.
struct Group {
    // The loaded module is shared by all the groups and only referred to here; the VM and the
    // steps belong to the group.
    const LoadedModule &plugin;
    Vm vm;
    std::vector<std::string> steps;

    // Each group's list therefore opens with a bind step, even in the group that goes on to test
    // binding itself.
    explicit Group(const LoadedModule &p) : plugin(p) { bind(1, 1); }

    // Records the object's bytes as they are before any call can change them, then hands the oop
    // back so that the makers below can wrap a VM allocation in one expression. An object made
    // without it would turn up in later calls with no step to say how it began.
    Oop made(Oop oop, const char *kind) {
        steps.push_back("{\"do\":\"make\",\"kind\":\"" + std::string(kind) + "\",\"oop\":" + number(oop) +
                        ",\"count\":" + number(int64_t(vm.sizeOf(oop))) + ",\"hex\":\"" +
                        hexBytes(vm.data(oop), bytesOf(oop)) + "\"}");
        return oop;
    }
    // sizeOf counts bytes for a byte object and four-byte units for the other kinds, so 35
    // elements are 35 bytes in the one and 140 in the others.
    size_t bytesOf(Oop oop) const { return vm.kind(oop) == qtp::Kind::Bytes ? vm.sizeOf(oop) : vm.sizeOf(oop) * 4; }
    Oop words(const std::vector<uint32_t> &w) { return made(vm.words(w), "words"); }
    Oop words(size_t n) { return made(vm.words(n), "words"); }
    Oop floats(const std::vector<float> &f) { return made(vm.floats(f), "words"); }
    Oop bytes(const std::vector<uint8_t> &b) { return made(vm.bytes(b), "bytes"); }
    Oop pointers(size_t n) { return made(vm.pointers(n), "pointers"); }

    void bind(int32_t major, int32_t minor) {
        // Both answers must be set before vm.bind, so that they are in place while the module is
        // being bound. The result is recorded and not checked, which makes a refusal one more
        // answer to match.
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
        // The call comes first and the arguments' bytes are read after it, so the step shows what
        // the primitive left in each object, whether it succeeded or failed.
        const CallResult r = vm.call(plugin, primitive, receiver, args);
        std::string objects = "{";
        std::vector<Oop> seen;
        for (Oop a : args) {
            // Integers have no bytes to show, and an object passed twice is written once, since
            // its oop is the JSON key and a key should not repeat. Arguments {dst, dst, width,
            // size} give one entry.
            if (Vm::isInteger(a) || std::find(seen.begin(), seen.end(), a) != seen.end()) continue;
            seen.push_back(a);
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
        // Cleared only after the stack has been written above, so what one call leaves there shows
        // in its own step and not in the next.
        vm.stack.clear();
    }
};

Oop I(int32_t v) { return Vm::integer(v); }

// Pixel words that differ in every byte position, alpha of both halves.
std::vector<uint32_t> pixels(size_t count, uint32_t salt = 0) {
    std::vector<uint32_t> p(count);
    for (size_t n = 0; n < count; ++n) {
        const uint32_t i = uint32_t(n);
        // With salt 0, word 0 is 0x35000000 and word 1 is 0xDC2F1A3B. The top byte's product
        // repeats every 256 pixels, and the xor with i >> 8 makes later runs differ. Unsigned
        // arithmetic wraps, so large counts are well defined.
        p[n] = (((i * 167u + 0x35u + salt) ^ (i >> 8)) & 0xFFu) << 24 | ((i * 0x2F1A3Bu + salt * 0x10101u) & 0xFFFFFFu);
    }
    return p;
}

// Advances the caller's state in place and returns it: 1 becomes 270369. A state of 0 would stay 0
// for ever, so seeds must not be zero.
uint32_t mix(uint32_t &s) {  // xorshift, for inputs only
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    return s;
}

std::vector<float> smallHeights(size_t count, uint32_t seed) {
    std::vector<float> h(count);
    // Gives multiples of 1/8 from -250 to 250, all exact in single precision. Seed 1 starts with
    // 270369 % 4001 = 2302, then 302 / 8 = 37.75. The cast to signed comes before the subtraction
    // so that results can go below zero.
    for (float &v : h) v = float(int32_t(mix(seed) % 4001) - 2000) / 8.0f;
    return h;
}

// Every float bit pattern is fair: NaNs of any payload, infinities, huge
// values whose differences leave the 32-bit range, denormals.
std::vector<float> wildHeights(size_t count, uint32_t seed) {
    std::vector<float> h(count);
    for (float &v : h) {
        uint32_t b = mix(seed);
        // About a third of the values keep their sign bit and get a magnitude of at least 2^29,
        // which plain random bits would seldom give. The others stay as drawn, whatever they
        // encode.
        if (b % 3 == 0) b = (b & 0x80000000u) | (0x4E000000u + (b % 0x02000000u));  // around 2^29..2^32
        // Copies the bit pattern; converting the integer would only ever give ordinary numbers.
        std::memcpy(&v, &b, 4);
    }
    return h;
}

using Table = std::vector<std::pair<std::string, std::function<void(Group &)>>>;

// Only builds the list: no group runs until writeTable calls its function, and the list's order is
// the order in the JSON. Lambdas that outlive a loop's variables must capture them by value.
Table table() {
    Table t;
    t.push_back({"binding", [](Group &g) {
                     const int32_t versions[][2] = {{1, 1}, {1, 0}, {1, 9}, {1, -1}, {2, 1}, {0, 1}, {1, 1}};
                     for (auto &v : versions) g.bind(v[0], v[1]);
                 }});
    t.push_back({"add", [](Group &g) {
                     // The large values are the ends of the signed 31-bit range, -2^30 and 2^30 -
                     // 1. Some sums stay on an end, while 1073741823 + 1 and 536870912 + 536870912
                     // both land one past the top, and -1073741824 - 1 one below the bottom.
                     const int32_t pairs[][2] = {
                         {3, 4},           {-5, 2},           {0, 0},           {1073741823, 0},
                         {1073741823, 1},  {-1073741824, -1}, {-1073741824, 0}, {536870912, 536870912},
                         {-7, -1073741824}};
                     for (auto &p : pairs) g.call("primitiveAdd", I(0), {I(p[0]), I(p[1])});
                     // An object where a number is expected: as the first argument, as the second,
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
        auto args = [round](Oop src, Oop dst, Oop width, int32_t size) {
            std::vector<Oop> a = {src, dst, width, I(size)};
            // The two-parameter primitive's extra argument follows from the size and stays within
            // 1 to 3: size 8 gives 3 and size 21 gives 1.
            if (round) a.push_back(I(size % 3 + 1));
            return a;
        };
        t.push_back({round ? "rounds" : "squares", [=](Group &g) {
                         const int32_t shapes[][2] = {{23, 17}, {64, 48}, {5, 3}, {1, 9}, {130, 7}};
                         const int32_t sizes[] = {1, 2, 3, 5, 8, 21, 30};
                         uint32_t salt = 0;
                         for (auto &s : shapes) {
                             // Source and destination get different salts, so a pixel left alone
                             // can be told from one copied over. The destination is not reset
                             // between sizes, so each call draws over the last one's result.
                             const Oop src = g.words(pixels(size_t(s[0]) * s[1], ++salt));
                             const Oop dst = g.words(pixels(size_t(s[0]) * s[1], ++salt));
                             for (int32_t size : sizes) g.call(primitive, I(0), args(src, dst, I(s[0]), size));
                             g.call(primitive, I(0), args(dst, dst, I(s[0]), 2));  // one object both
                         }
                     }});
        t.push_back({std::string(round ? "rounds" : "squares") + " failures", [=](Group &g) {
                         // 35 words at width 7 make five full rows. Most calls below spoil one
                         // argument of a call that is otherwise well formed.
                         const Oop src = g.words(pixels(35)), dst = g.words(pixels(35, 9));
                         const Oop bytes = g.bytes(std::vector<uint8_t>(35, 0x5A)), ptrs = g.pointers(35);
                         const Oop longer = g.words(pixels(36)), one = g.words(std::vector<uint32_t>{7});
                         g.call(primitive, I(0), args(bytes, dst, I(7), 1));
                         g.call(primitive, I(0), args(I(35), dst, I(7), 1));
                         g.call(primitive, I(0), args(src, ptrs, I(7), 1));
                         g.call(primitive, I(0), args(src, dst, one, 1));
                         // The helper takes the size as a plain integer, so an object can only be
                         // put in that place afterwards. Index 4 exists only for the two-parameter
                         // primitive, hence the test on round.
                         std::vector<Oop> a = args(src, dst, I(7), 1);
                         a[3] = one;
                         g.call(primitive, I(0), a);
                         if (round) {
                             a = args(src, dst, I(7), 1);
                             a[4] = bytes;
                             g.call(primitive, I(0), a);
                         }
                         g.call(primitive, I(0), args(src, longer, I(7), 1));
                         g.call(primitive, I(0), args(longer, dst, I(7), 1));
                         g.call(primitive, I(0), args(src, dst, I(0), 1));  // no rows
                         g.call(primitive, I(0), args(src, dst, I(7), 1));  // and the sequence goes on
                     }});
    }
    // Ripples: frames of small and wild heights, word and byte buffers,
    // sizes below, at and around the rows' block width; then aliasing.
    t.push_back({"ripples", [](Group &g) {
                     // The third number picks the height buffers: 1 for floats in word objects, 0
                     // for byte objects.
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
                             // Three bytes more than the picture needs, so the length is not a
                             // whole number of words: a 3 by 3 picture gets 39 bytes here and 36
                             // in cur.
                             std::vector<uint8_t> b(n * 4 + 3);
                             for (uint8_t &x : b) x = uint8_t(mix(++seed));
                             prev = g.bytes(b);
                             cur = g.bytes(std::vector<uint8_t>(n * 4, 0));
                         }
                         // The same buffers go into every frame, so each starts from the heights
                         // the last one left. The fourth argument runs 1, 8, 15 and round again.
                         for (int frame = 0; frame < 6; ++frame)
                             g.call("primitiveWaterRipples1", I(0),
                                    {src, dst, I(s[0]), I(frame % 3 * 7 + 1), prev, cur}, {prev, cur});
                     }
                 }});
    t.push_back({"ripples wild heights", [](Group &g) {
                     for (int32_t w : {6, 7, 33}) {
                         const size_t n = size_t(w) * 13;
                         const Oop src = g.words(pixels(n, uint32_t(w))), dst = g.words(n);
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
                     // Each row is source, destination, previous and current heights: one picture
                     // as both, one height buffer as both, source as previous, destination as
                     // current, and previous as source. All rows work on the same four objects, so
                     // changing their order changes the recorded bytes.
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
             // Each row but the last differs from a proper call in one argument; the last is that
             // proper call, made after all the others on the same objects.
             const std::vector<std::vector<Oop>> bad = {
                 {bytes, dst, I(w), I(3), p, c},  {src, ptrs, I(w), I(3), p, c},   {src, dst, p, I(3), p, c},
                 {src, dst, I(w), p, p, c},       {src, dst, I(w), I(3), ptrs, c}, {src, dst, I(w), I(3), p, I(4)},
                 {src, longer, I(w), I(3), p, c}, {src, dst, I(w), I(3), p, c}};
             // The last two arguments are listed as heights even where one is a pointer object or
             // an integer, because call writes that list as plain numbers.
             for (auto &a : bad) g.call("primitiveWaterRipples1", I(0), a, {a[4], a[5]});
         }});
    // Long random sequences: every effect in turn, hundreds of calls.
    t.push_back({"long sequence", [](Group &g) {
                     const int32_t w = 48, h = 32, n = w * h;
                     const Oop src = g.words(pixels(n, 3)), dst = g.words(n), p = g.floats(std::vector<float>(n)),
                               c = g.floats(std::vector<float>(n));
                     // Of every five calls, three are ripples, one squares and one rounds, 300 in
                     // all. They share one destination and one pair of heights that start at zero,
                     // so a difference in one frame carries into later ones.
                     for (int k = 0; k < 300; ++k) {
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

}  // namespace

int writeTable(const std::string &out) {
    const LoadedModule &plugin = LoadedModule::shared();
    std::ofstream f(out);
    f << "{\"module\":" << quoted(plugin.path()) << ",\"groups\":[";
    bool first = true;
    for (auto &entry : table()) {
        std::vector<std::string> steps;
        // Joined before the next group starts, so groups run one at a time and only one thread
        // touches the output.
        std::thread([&] {
            Group g(plugin);
            entry.second(g);
            // The group ends with its thread, so its steps are moved out to be written after the
            // join.
            steps = std::move(g.steps);
        }).join();
        f << (first ? "" : ",") << "\n{\"name\":" << quoted(entry.first) << ",\"steps\":[";
        for (size_t i = 0; i < steps.size(); ++i) f << (i ? ",\n" : "\n") << steps[i];
        f << "]}";
        first = false;
    }
    f << "]}\n";
    // A file that could not be opened, or a write that failed, leaves the stream bad and gives 1,
    // which main returns as the exit code.
    return f.good() ? 0 : 1;
}

}  // namespace qtp::cases
