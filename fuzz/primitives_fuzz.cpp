// Hostile callers against the built module, through the host: the input
// chooses a handful of objects (kind, element count, contents) and a short
// sequence of calls (which primitive, what stands in every argument position,
// aliasing, the handshake version). After every call the module must have kept
// its contract:
//   - it answered 0 and kept the proxy protocol (no unlisted slot, no field
//     fetched after a failure, no stack underflow, every guard word intact);
//   - it failed exactly when its arguments are bad, and then left the stack,
//     every object byte and the random sequence as they were;
//   - or it succeeded and changed only what that primitive may change, in the
//     way it may change it, and drew exactly its share of random numbers.
// Each input runs on a thread of its own, so the module's random sequence
// starts at state 1 and a model of it can follow every draw.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "draw_model.h"
#include "plugin.h"
#include "vm.h"

namespace {

using qtp::Kind;
using qtp::Oop;
using qtp::Vm;

// One call stays cheap: at most this many elements in any object.
constexpr uint32_t kMaxElements = 4096;
constexpr int kMaxObjects = 6;
constexpr int kMaxCalls = 8;

[[noreturn]] void fault(const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("contract broken: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

// QTP_FUZZ_TRACE=1 prints every call and its outcome, for reading a finding.
const bool kTrace = [] {
    const char *v = std::getenv("QTP_FUZZ_TRACE");
    return v && *v && *v != '0';
}();

const qtp::Plugin &plugin() {
    static std::unique_ptr<qtp::Plugin> loaded(new qtp::Plugin());
    return *loaded;
}

// Reads the input front to back; past its end every read answers 0, so any
// prefix of an input is an input too.
class Reader {
public:
    Reader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ == end_; }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint32_t u16() { uint32_t lo = byte(); return lo | uint32_t{byte()} << 8; }
    uint32_t u32() { uint32_t lo = u16(); return lo | u16() << 16; }

private:
    const uint8_t *p_, *end_;
};

// Values where the effects' arithmetic turns: tagged-range ends, 8 × n
// leaving 32 bits, the 15-bit draw limit, the exact-distance radius limit.
const int32_t kInteresting[] = {
    0, 1, -1, 2, -2, 3, -3, 4, 5, 7, 8, 9, 16, 25, 64, 65, 128, 255, 256, 4095, 4096,
    32767, 32768, 32769, 32776, 32777, 46340, 46341, 65536,
    268435455, 268435456, -268435456, -268435457,
    536870911, 536870912, 1073741822, 1073741823, -1073741824, -1073741823,
};

// Heights worth having: zeros, small waves, the slope thresholds of the
// render, huge values, infinities, NaNs and a denormal.
const uint32_t kHeightBits[] = {
    0x00000000u, 0x80000000u, 0x3F800000u, 0xBF800000u, 0x3F000000u, 0xBF000000u,
    0x3D000000u, 0x42800000u, 0x43000000u, 0xC2820000u, 0x40D70A3Du, 0x7F7FFFFFu,
    0x4F000000u, 0x5F000000u, 0xDF000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u,
    0xFFC00001u, 0x00000001u, 0x3E4CCCCDu, 0xC0E00000u,
};

uint32_t xorshift(uint32_t &s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

void makeObjects(Reader &in, Vm &vm, std::vector<Oop> &pool) {
    const int n = 1 + in.byte() % kMaxObjects;
    for (int k = 0; k < n; ++k) {
        const uint8_t how = in.byte();
        const uint8_t c = in.byte();
        const uint32_t count = c < 200 ? c : in.u16() % (kMaxElements + 1);
        uint32_t seed = in.u16() * 2654435761u + 1u + static_cast<uint32_t>(k);
        Oop o;
        switch (how % 5) {
        case 0:  // a picture
        case 1: {  // heights in a word object
            o = vm.words(count);
            uint32_t *w = vm.wordData(o);
            for (uint32_t i = 0; i < count; ++i)
                w[i] = how % 5 == 0 ? xorshift(seed)
                     : how & 0x80 ? 0u
                                  : kHeightBits[xorshift(seed) % std::size(kHeightBits)];
            break;
        }
        case 2:
        case 3: {  // heights in a byte object, any length
            o = vm.bytes(count);
            uint8_t *b = vm.data(o);
            for (uint32_t i = 0; i + 4 <= count; i += 4) {
                const uint32_t bits = how & 0x80 ? 0u : kHeightBits[xorshift(seed) % std::size(kHeightBits)];
                std::memcpy(b + i, &bits, 4);
            }
            for (uint32_t i = count & ~3u; i < count; ++i) b[i] = static_cast<uint8_t>(xorshift(seed));
            break;
        }
        default:
            o = vm.pointers(count);
            break;
        }
        pool.push_back(o);
    }
}

int32_t readInteger(Reader &in, const Vm &vm, const std::vector<Oop> &pool) {
    const uint8_t t = in.byte();
    if (t < 64) return kInteresting[t % std::size(kInteresting)];
    if (t < 160) return static_cast<int32_t>(t) - 112;  // -48 to 47
    if (t < 208) {
        // A width that gives some object a small height, and its neighbours.
        const uint8_t q = in.byte();
        const int32_t size = static_cast<int32_t>(vm.sizeOf(pool[q % pool.size()]));
        return size / (1 + (t & 7)) + (q >> 6) - 1;
    }
    return static_cast<int32_t>(in.u32()) >> 1;  // anywhere in the tagged range
}

enum class Role { Integer, Pixels, Heights };

// The fitting kind most of the time, anything at all otherwise.
Oop readArgument(Reader &in, const Vm &vm, const std::vector<Oop> &pool, Role role) {
    const uint8_t a = in.byte();
    const size_t n = pool.size();
    if (a < 0x80) {
        if (role == Role::Integer) return Vm::integer(readInteger(in, vm, pool));
        std::vector<Oop> fit;
        for (Oop o : pool) {
            const Kind k = vm.kind(o);
            if (k == Kind::Words || (role == Role::Heights && k == Kind::Bytes)) fit.push_back(o);
        }
        if (!fit.empty()) return fit[a % fit.size()];
        return pool[a % n];
    }
    if (a < 0xB0) return Vm::integer(readInteger(in, vm, pool));
    if (a < 0xFE) return pool[a % n];
    return a == 0xFE ? 0 : 0x7FFFFFF0;  // references to no object at all
}

enum Primitive { Add, Square, Round, Ripples, kPrimitives };
const char *const kNames[] = {"primitiveAdd", "primitivePointillize", "primitivePointillize2Params",
                              "primitiveWaterRipples1"};
const std::vector<Role> kRoles[] = {
    {Role::Integer, Role::Integer},
    {Role::Pixels, Role::Pixels, Role::Integer, Role::Integer},
    {Role::Pixels, Role::Pixels, Role::Integer, Role::Integer, Role::Integer},
    {Role::Pixels, Role::Pixels, Role::Integer, Role::Integer, Role::Heights, Role::Heights},
};

// One input's run: its VM, the model of the module's random sequence and
// whether the module is bound.
struct Run {
    Vm vm;
    qtp::model::Random random;
    bool bound = false;
    int calls = 0;
    std::vector<Oop> objects;  // every object the run made

    void bind(int32_t major, int32_t minor) {
        vm.majorVersionAnswer = major;
        vm.minorVersionAnswer = minor;
        const int expected = major == 1 && minor >= 1;
        const int answer = vm.bind(plugin());
        if (answer != expected) fault("setInterpreter answered %d for version %d.%d", answer, major, minor);
        size_t minorAsked = 0;
        for (const qtp::Op &op : vm.lastOps()) minorAsked += op.slot == 0;
        if (minorAsked != (major == 1 ? 1u : 0u))
            fault("version %d.%d: minorVersion asked %zu times", major, minor, minorAsked);
        bound = answer == 1;
    }

    bool known(Oop o) const { return !Vm::isInteger(o) && std::count(objects.begin(), objects.end(), o); }
    bool isWords(Oop o) const { return known(o) && vm.kind(o) == Kind::Words; }
    bool isWordsOrBytes(Oop o) const { return known(o) && vm.kind(o) != Kind::Pointers; }
    int64_t elementsOf(Oop o) const {
        return vm.kind(o) == Kind::Bytes ? int64_t(vm.sizeOf(o) / 4) : int64_t(vm.sizeOf(o));
    }

    void call(Primitive p, Oop receiver, const std::vector<Oop> &args);

private:
    void expectUnchangedExcept(const Vm::Snapshot &before, const std::vector<std::pair<Oop, size_t>> &writable,
                               const char *name);
    void checkDots(Primitive p, const Vm::Snapshot &before, const std::vector<Oop> &args);
    void checkRipples(const Vm::Snapshot &before, const std::vector<Oop> &args, int32_t width,
                      int32_t height, int32_t maxDrops);
};

// Every byte of every object outside the writable prefixes is as before.
void Run::expectUnchangedExcept(const Vm::Snapshot &before,
                                const std::vector<std::pair<Oop, size_t>> &writable, const char *name) {
    for (const auto &[oop, bytes] : before.objects) {
        size_t from = 0;
        for (const auto &[w, n] : writable)
            if (w == oop && n > from) from = n;
        const uint8_t *now = vm.data(oop);
        for (size_t i = from; i < bytes.size(); ++i)
            if (now[i] != bytes[i])
                fault("call %d %s: object 0x%x byte %zu changed outside what it may write", calls, name,
                      static_cast<unsigned>(oop), i);
    }
}

void Run::call(Primitive p, Oop receiver, const std::vector<Oop> &args) {
    if (!bound) bind(1, 1);
    ++calls;
    const char *name = kNames[p];
    const Oop sentinel = Vm::integer(-7);
    vm.stack = {sentinel, receiver};
    vm.stack.insert(vm.stack.end(), args.begin(), args.end());
    const Vm::Snapshot before = vm.snapshot();

    // The outcome the module must reach, from the arguments alone.
    bool bad = false;
    auto integerAt = [&](size_t i) {
        if (!Vm::isInteger(args[i])) bad = true;
        return Vm::integerValue(args[i]);
    };
    int32_t width = 0, height = 0, a = 0, b = 0, c = 0;
    if (p == Add) {
        a = integerAt(0);
        b = integerAt(1);
    } else {
        bad |= !isWords(args[0]) || !isWords(args[1]);
        width = integerAt(2);
        a = integerAt(3);
        if (p == Round) b = integerAt(4);
        if (p == Ripples) bad |= !isWordsOrBytes(args[4]) || !isWordsOrBytes(args[5]);
        if (!bad) bad = vm.sizeOf(args[0]) != vm.sizeOf(args[1]) || width == 0;
        if (!bad) {
            height = static_cast<int32_t>(vm.sizeOf(args[0])) / width;
            if (p == Square) bad = qtp::model::placementEndless(width, height, 8 * int64_t{a});
            if (p == Round) bad = qtp::model::placementEndless(width, height, 8 * int64_t{b});
            if (p == Ripples) {
                c = a;  // maxDrops
                const int64_t cells = int64_t{width} * height > 0 ? int64_t{width} * height : 0;
                bad = c == 0 || elementsOf(args[4]) < cells || elementsOf(args[5]) < cells;
            }
        }
    }

    const qtp::model::Random randomBefore = random;
    const qtp::CallResult r = vm.callOnStack(plugin(), name);
    if (kTrace) {
        std::fprintf(stderr, "call %d %s(", calls, name);
        for (size_t i = 0; i < args.size(); ++i) {
            const Oop o = args[i];
            if (Vm::isInteger(o))
                std::fprintf(stderr, "%s%d", i ? ", " : "", Vm::integerValue(o));
            else if (known(o))
                std::fprintf(stderr, "%s%s#%x[%zu]", i ? ", " : "",
                             vm.kind(o) == Kind::Words ? "words" : vm.kind(o) == Kind::Bytes ? "bytes" : "pointers",
                             static_cast<unsigned>(o), vm.sizeOf(o));
            else
                std::fprintf(stderr, "%sno-object(0x%x)", i ? ", " : "", static_cast<unsigned>(o));
        }
        std::fprintf(stderr, ") %s, expected %s\n", r.failed ? "failed" : "succeeded", bad ? "failure" : "success");
    }
    if (!r.violations.empty()) fault("call %d %s: %s", calls, name, r.violations.front().c_str());
    if (r.returned != 0) fault("call %d %s answered %d", calls, name, r.returned);
    if (r.failed != bad)
        fault("call %d %s %s where it should have %s", calls, name, r.failed ? "failed" : "succeeded",
              bad ? "failed" : "succeeded");
    if (bad) {
        const std::vector<std::string> changed = vm.changedSince(before);
        if (!changed.empty()) fault("call %d %s failed but changed %s", calls, name, changed.front().c_str());
        return;  // the sequence stays put; later calls and the probes show it
    }

    std::vector<int32_t> stack(before.stack.begin(), before.stack.end() - static_cast<long>(args.size()));
    if (p == Add) {
        stack.resize(1);
        stack.push_back(static_cast<int32_t>(static_cast<uint32_t>(a + int64_t{b}) << 1 | 1u));
    }
    if (vm.stack != stack) fault("call %d %s left the wrong stack", calls, name);

    switch (p) {
    case Add:
        expectUnchangedExcept(before, {}, name);
        break;
    case Square:
    case Round:
        random = randomBefore;
        checkDots(p, before, args);
        break;
    case Ripples:
        random = randomBefore;
        checkRipples(before, args, width, height, c);
        break;
    default:
        break;
    }
}

// The dots are fully determined by the sequence: place them in a copy and the
// destination must be exactly that copy.
void Run::checkDots(Primitive p, const Vm::Snapshot &before, const std::vector<Oop> &args) {
    const Oop src = args[0], dst = args[1];
    const int32_t width = Vm::integerValue(args[2]);
    std::vector<uint32_t> srcModel(before.objects.at(src).size() / 4), dstModel(before.objects.at(dst).size() / 4);
    if (!srcModel.empty()) std::memcpy(srcModel.data(), before.objects.at(src).data(), srcModel.size() * 4);
    if (!dstModel.empty()) std::memcpy(dstModel.data(), before.objects.at(dst).data(), dstModel.size() * 4);
    std::vector<uint32_t> &source = src == dst ? dstModel : srcModel;
    const int32_t height = static_cast<int32_t>(srcModel.size()) / width;

    const int64_t reach = p == Square ? Vm::integerValue(args[3]) >> 1 : Vm::integerValue(args[3]);
    const int64_t stride = 8 * int64_t{Vm::integerValue(args[p == Square ? 3 : 4])};
    const int64_t dots = qtp::model::placeDots(random, width, height, stride, [&](int32_t x, int32_t y) {
        const uint32_t pixel = source[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width)];
        const uint32_t colour = p == Square ? (pixel & 0x00FFFFFFu) | 0x0F000000u : pixel | 0x7F000000u;
        if (p == Round && reach <= 0) return;
        const int64_t i0 = std::max<int64_t>(1, x - reach), i1 = std::min<int64_t>(width - 1, x + reach);
        const int64_t j0 = std::max<int64_t>(1, y - reach), j1 = std::min<int64_t>(height - 1, y + reach);
        for (int64_t i = i0; i <= i1; ++i)
            for (int64_t j = j0; j <= j1; ++j)
                if (p == Square || (i - x) * (i - x) + (j - y) * (j - y) < reach * reach)
                    dstModel[static_cast<size_t>(i + j * width)] = colour;
    });
    if (dots < 0) fault("call %d: dot placement on %d x %d, stride %lld did not end", calls, width, height,
                        static_cast<long long>(stride));
    expectUnchangedExcept(before, {{dst, dstModel.size() * 4}}, kNames[p]);
    const std::vector<uint32_t> now = vm.wordsOf(dst);
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i] != dstModel[i])
            fault("call %d %s: element %zu is 0x%08x, the dots give 0x%08x", calls, kNames[p], i, now[i],
                  dstModel[i]);
}

// The ripple frame's draws follow from the first one; the splashes, the
// exchange and the render's choice of source pixels are checked where the
// arguments are four distinct objects (aliases are held to their regions).
void Run::checkRipples(const Vm::Snapshot &before, const std::vector<Oop> &args, int32_t width,
                       int32_t height, int32_t maxDrops) {
    const Oop src = args[0], dst = args[1], prev = args[4], cur = args[5];
    const int64_t product = int64_t{width} * height;
    const size_t cells = product > 0 ? static_cast<size_t>(product) : 0;
    const size_t image = width > 0 && height > 0 ? cells : 0;
    expectUnchangedExcept(before, {{dst, 4 * image}, {prev, 4 * cells}, {cur, 4 * cells}}, kNames[Ripples]);

    // Splashes as they land in the older state, before propagation.
    std::vector<uint8_t> splashed = before.objects.at(prev);
    std::vector<bool> hit(cells, false);
    const int32_t splashes = qtp::model::splashCount(random.next(), maxDrops);
    for (int32_t s = 0; s < splashes; ++s) {
        const int32_t cx = random.next() % width;
        const int32_t drawn = random.next();
        const int32_t strength = random.next() % 8;
        if (height == 0) continue;  // nothing lands, the draws are still made
        const int32_t cy = drawn % height;
        for (int32_t ox = -4; ox <= 4; ++ox)
            for (int32_t oy = -4; oy <= 4; ++oy) {
                const int32_t q = ox * ox + oy * oy;
                const int64_t px = int64_t{cx} + ox, py = int64_t{cy} + oy;
                if (q >= 25 || q == 0 || px <= 0 || py <= 0 || py >= height || px >= width) continue;
                const float v = static_cast<float>(strength * (1.0 - q / 25.0));
                const size_t i = static_cast<size_t>(px + py * width);
                std::memcpy(splashed.data() + 4 * i, &v, 4);
                hit[i] = true;
            }
    }

    const bool distinct = src != dst && src != prev && src != cur && dst != prev && dst != cur && prev != cur;
    if (!distinct) return;
    const uint8_t *p = vm.data(prev), *c = vm.data(cur);
    // The exchange leaves the entry state of currentHeights in previousHeights.
    if (cells && std::memcmp(p, before.objects.at(cur).data(), 4 * cells) != 0)
        fault("ripples: previousHeights is not what currentHeights held at entry");
    // Outside the propagated cells the new state is the splashed older state.
    for (size_t i = 0; i < cells; ++i) {
        const int64_t x = static_cast<int64_t>(i) % width, y = static_cast<int64_t>(i) / width;
        const bool propagated = x >= 1 && x <= width - 2 && y >= 1 && y <= height - 2;
        if (!propagated && std::memcmp(c + 4 * i, splashed.data() + 4 * i, 4) != 0)
            fault("ripples: cell %zu of the new state is %s the splashed older state", i,
                  hit[i] ? "not the splash value of" : "not");
    }
    // Every rendered pixel comes from its own source pixel or one within two
    // columns and two rows of it; border pixels from their own.
    const uint32_t *s = reinterpret_cast<const uint32_t *>(vm.data(src));
    const uint32_t *d = reinterpret_cast<const uint32_t *>(vm.data(dst));
    for (size_t i = 0; i < image; ++i) {
        const int64_t x = static_cast<int64_t>(i) % width, y = static_cast<int64_t>(i) / width;
        const bool interior = x > 1 && x < width - 1 && y > 1 && y < height - 1;
        bool found = d[i] == s[i];
        for (int64_t dy = -2; interior && !found && dy <= 2; ++dy)
            for (int64_t dx = -2; !found && dx <= 2; ++dx) {
                const int64_t t = static_cast<int64_t>(i) + dy * width + dx;
                found = t >= 0 && t < product && d[i] == s[t];
            }
        if (!found) fault("ripples: pixel %zu is no source pixel it may show", i);
    }
}

void runInput(const uint8_t *data, size_t size) {
    Reader in(data, size);
    Run run;
    run.bind(1, 1);
    makeObjects(in, run.vm, run.objects);
    const std::vector<Oop> &pool = run.objects;
    for (int k = 0; k < kMaxCalls && !in.empty(); ++k) {
        const uint8_t op = in.byte();
        if (op % 5 == 4) {
            const int32_t majors[] = {1, 1, 0, 2, -1, 257};
            const int32_t minors[] = {1, 0, -1, 9, 2, INT32_MAX, INT32_MIN};
            const uint8_t v = in.byte();
            run.bind(majors[v % 6], minors[(v >> 3) % 7]);
            continue;
        }
        const Primitive p = static_cast<Primitive>(op % 5);
        const uint8_t r = in.byte();
        const Oop receiver = r & 1 ? Vm::integer(r) : pool[r % pool.size()];
        std::vector<Oop> args;
        for (Role role : kRoles[p]) args.push_back(readArgument(in, run.vm, pool, role));
        run.call(p, receiver, args);
    }

    // Probes: single round dots on a 256 x 3 image, whose places the model
    // predicts, show that the module's sequence is where the model's is.
    const Oop probeSrc = run.vm.words(768, 0x00ABCDEFu), probeDst = run.vm.words(768);
    run.objects.push_back(probeSrc);
    run.objects.push_back(probeDst);
    for (int k = 0; k < 4; ++k)
        run.call(Round, probeSrc, {probeSrc, probeDst, Vm::integer(256), Vm::integer(1), Vm::integer(1000)});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    plugin();  // load the module before the first input, as a VM would
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::thread t(runInput, data, size);
    t.join();
    return 0;
}
