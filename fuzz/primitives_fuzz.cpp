// Hostile callers against the built module, through the host: the input
// chooses a handful of objects (kind, element count, contents) and a short
// sequence of calls (which primitive, what stands in every argument position,
// aliasing, the handshake version). After every call the module must have kept
// its contract:
//   - it answered 0 and kept the proxy protocol (no unlisted slot, no field
//     fetched after a failure, no stack underflow, every guard word intact);
//   - it failed exactly when its arguments are bad, and then left the stack,
//     every object byte and the random sequence as they were;
//   - or it succeeded and left every object exactly as the model of the
//     effects (model/) says, bit for bit (a height that is not a number
//     may carry another NaN payload), and drew exactly its share of random
//     numbers.
// Each input starts every build's random sequence at state 1, as on a thread
// of its own, so the model can follow every draw. Where the build has the
// plain-loops variant, each input runs on it too, call for call beside the
// module, and the two runs must agree after every call in answer, stack,
// objects and draws.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "loaded_module.h"
#include "model.h"
#include "primitives.h"
#include "thread_locals.h"
#include "variants.h"
#include "vm.h"

namespace {

using qtp::Kind;
using qtp::Oop;
using qtp::Vm;
using qtp::model::isNaNBits;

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

const qtp::LoadedModule &plugin() { return qtp::LoadedModule::shared(); }

// The plain loops, loaded beside the module under test; nullptr where the
// build has no such variant or it is the module itself.
const qtp::LoadedModule *plainPlugin() {
    static const qtp::LoadedModule *plain = [] {
        for (const qtp::Variant &v : qtp::kVariants)
            if (std::strcmp(v.name, "plain") == 0 && qtp::LoadedModule::defaultPath() != v.path)
                return &qtp::LoadedModule::shared(v.path);
        return static_cast<const qtp::LoadedModule *>(nullptr);
    }();
    return plain;
}

// Reads the input front to back; past its end every read answers 0, so any
// prefix of an input is an input too.
class Reader {
public:
    Reader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ == end_; }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint32_t u16() {
        uint32_t lo = byte();
        return lo | uint32_t{byte()} << 8;
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | u16() << 16;
    }

private:
    const uint8_t *p_, *end_;
};

// Values where the effects' arithmetic turns: tagged-range ends, 8 × n
// leaving 32 bits, the 15-bit draw limit, the exact-distance radius limit.
const int32_t kInteresting[] = {
    0,          1,         -1,        2,          -2,         3,           -3,          4,
    5,          7,         8,         9,          16,         25,          64,          65,
    128,        255,       256,       4095,       4096,       32767,       32768,       32769,
    32776,      32777,     46340,     46341,      65536,      268435455,   268435456,   -268435456,
    -268435457, 536870911, 536870912, 1073741822, 1073741823, -1073741824, -1073741823,
};

// Heights worth having: zeros, small waves, the slope thresholds of the
// render, huge values, infinities, NaNs (a signalling one too) and a
// denormal; and heights whose differences put a slope (x 64) just either
// side of a whole number (1/64 and 2/64 and a step beside them) or a
// vertical difference just either side of a multiple of 64, where the
// render's truncations step.
const uint32_t kHeightBits[] = {
    0x00000000u, 0x80000000u, 0x3F800000u, 0xBF800000u, 0x3F000000u, 0xBF000000u, 0x3D000000u, 0x42800000u, 0x43000000u,
    0xC2820000u, 0x40D70A3Du, 0x7F7FFFFFu, 0x4F000000u, 0x5F000000u, 0xDF000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u,
    0xFFC00001u, 0x00000001u, 0x3E4CCCCDu, 0xC0E00000u, 0x7F800001u, 0x3C800000u, 0x3C800008u, 0x3C7FFFF0u, 0xBC800008u,
    0x3D000008u, 0xBCFFFFF0u, 0x427FFFF0u, 0x42800010u, 0xC2810000u, 0xC27E0000u,
};

uint32_t xorshift(uint32_t &s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Element loops gain the fuzzer nothing but cost a coverage callback per
// element, so these fills and passes are left out of its instrumentation.
#if defined(__clang__)
#define QTP_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define QTP_NO_COVERAGE
#endif

// Pixels (any bits), or heights from the table; all zero when flat.
QTP_NO_COVERAGE void fillWords(uint32_t *w, uint32_t count, bool pixels, bool flat, uint32_t seed) {
    for (uint32_t i = 0; i < count; ++i)
        w[i] = pixels ? xorshift(seed) : flat ? 0u : kHeightBits[xorshift(seed) % std::size(kHeightBits)];
}

// Heights from the table in whole words, any bytes past them.
QTP_NO_COVERAGE void fillBytes(uint8_t *b, uint32_t count, bool flat, uint32_t seed) {
    for (uint32_t i = 0; i + 4 <= count; i += 4) {
        const uint32_t bits = flat ? 0u : kHeightBits[xorshift(seed) % std::size(kHeightBits)];
        std::memcpy(b + i, &bits, 4);
    }
    for (uint32_t i = count & ~3u; i < count; ++i) b[i] = static_cast<uint8_t>(xorshift(seed));
}

void makeObjects(Reader &in, Vm &vm, std::vector<Oop> &pool) {
    const int n = 1 + in.byte() % kMaxObjects;
    for (int k = 0; k < n; ++k) {
        const uint8_t how = in.byte();
        const uint8_t c = in.byte();
        const uint32_t count = c < 200 ? c : in.u16() % (kMaxElements + 1);
        const uint32_t seed = in.u16() * 2654435761u + 1u + static_cast<uint32_t>(k);
        Oop o;
        switch (how % 5) {
        case 0:  // a picture
        case 1:  // heights in a word object
            o = vm.words(count);
            fillWords(vm.wordData(o), count, how % 5 == 0, how & 0x80, seed);
            break;
        case 2:
        case 3:  // heights in a byte object, any length
            o = vm.bytes(count);
            fillBytes(vm.data(o), count, how & 0x80, seed);
            break;
        default: o = vm.pointers(count); break;
        }
        // The 64-bit interface: now and then an object that claims more than
        // 2^31 - 1 elements, 2^32 more than it holds where a truncated count
        // would be the true one.
        if (qtp::kWideInterface && (how & 0x78) == 0x78) vm.reportSize(o, (int64_t{1} << (how & 1 ? 32 : 31)) + count);
        pool.push_back(o);
    }
}

// Values beyond 32 bits that a 64-bit VM can pass, each of which must fail
// the call, and the ends of signed 32 bits, which must not.
const int64_t kWideInteresting[] = {
    int64_t{1} << 31,       -(int64_t{1} << 31) - 1, INT32_MAX,        INT32_MIN,           int64_t{1} << 32,
    (int64_t{1} << 32) + 5, -(int64_t{1} << 32),     int64_t{1} << 40, -(int64_t{1} << 40), Vm::kSmallIntegerMax,
    Vm::kSmallIntegerMin,
};

int64_t readInteger(Reader &in, const Vm &vm, const std::vector<Oop> &pool) {
    const uint8_t t = in.byte();
    if (qtp::kWideInterface && t >= 240) {
        // The 64-bit interface: a value of the table, or anywhere in the
        // SmallInteger range.
        const uint8_t w = in.byte();
        if (w & 1) return kWideInteresting[(w >> 1) % std::size(kWideInteresting)];
        const int64_t v = static_cast<int64_t>(uint64_t{in.u32()} << 32 | in.u32());
        return v >> (64 - 61);
    }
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

using Role = qtp::model::ArgKind;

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
    if (a == 0xFE) return 0;  // references to no object at all: none, one made up, or (64-bit) a truncated one
    return qtp::kWideInterface ? static_cast<Oop>(static_cast<uint32_t>(pool[0])) : 0x7FFFFFF0;
}

// The input picks a primitive by these numbers, so their order is the
// corpus's: each must stay the number of the model's primitive of its name,
// whatever order plugin/primitives.json lists them in.
enum Primitive { Add, Square, Round, Ripples, kPrimitives };
static_assert(kPrimitives == qtp::model::kPrimitives, "one entry per signature");
static_assert(qtp::model::kSignatures[Add].primitive == qtp::model::Primitive::Add &&
                  qtp::model::kSignatures[Square].primitive == qtp::model::Primitive::Square &&
                  qtp::model::kSignatures[Round].primitive == qtp::model::Primitive::Round &&
                  qtp::model::kSignatures[Ripples].primitive == qtp::model::Primitive::Ripples,
              "the corpus's numbering of the primitives");
const qtp::model::Signature &signatureOf(Primitive p) { return qtp::model::kSignatures[p]; }

// What one call answered, for comparing two builds' runs of one input.
struct Outcome {
    bool failed;
    int returned;
};

// A dot call's shape, size and spacing, from integer arguments.
qtp::model::DotCall dotCall(Primitive p, const std::vector<Oop> &args) {
    const auto value = [&](size_t i) { return static_cast<int32_t>(Vm::integerValue(args[i])); };
    if (p == Square) return {qtp::model::DotShape::Square, value(3), 0};
    return {qtp::model::DotShape::Round, value(3), value(4)};
}

// One input's run on one build: its VM, the model of the module's random
// sequence, whether the module is bound, and every object's bytes as the
// last checked call left them (the stack as it stood before the next one).
struct Run {
    explicit Run(const qtp::LoadedModule &p) : plugin(p) {}
    const qtp::LoadedModule &plugin;
    Vm vm;
    qtp::model::Random random;
    bool bound = false;
    int calls = 0;
    std::vector<Oop> objects;  // every object the run made
    Vm::Snapshot checked;

    // Takes the objects made since the last call as they stand.
    void adopt() {
        for (Oop o : objects)
            if (!checked.objects.count(o)) checked.objects[o].assign(vm.data(o), vm.data(o) + bytesOf(o));
    }
    size_t bytesOf(Oop o) const { return vm.kind(o) == Kind::Bytes ? vm.sizeOf(o) : 4 * vm.sizeOf(o); }

    void bind(int32_t major, int32_t minor) {
        vm.majorVersionAnswer = major;
        vm.minorVersionAnswer = minor;
        const int expected = major == 1 && minor >= 1;
        const int answer = vm.bind(plugin);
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

    // Makes one call and checks it. The effects are checked against the
    // model where `modelled`; a run that skips it must be compared with one
    // that did not, object for object.
    Outcome call(Primitive p, Oop receiver, const std::vector<Oop> &args, bool modelled = true);

private:
    void canonicalNaNs(const std::vector<Oop> &args);
    void checkFrame(Primitive p, const std::vector<Oop> &args, int32_t width, int32_t height);
};

Outcome Run::call(Primitive p, Oop receiver, const std::vector<Oop> &args, bool modelled) {
    if (!bound) bind(1, 1);
    ++calls;
    adopt();
    const char *name = signatureOf(p).name;
    const Oop sentinel = Vm::integer(-7);
    vm.stack = {sentinel, receiver};
    vm.stack.insert(vm.stack.end(), args.begin(), args.end());
    checked.stack = vm.stack;
    const Vm::Snapshot &before = checked;

    // The outcome the module must reach, from the arguments alone.
    bool bad = false;
    auto integerAt = [&](size_t i) {
        if (!Vm::isInteger(args[i])) bad = true;
        const int64_t v = Vm::integerValue(args[i]);
        if (v < INT32_MIN || v > INT32_MAX) bad = true;  // only a 64-bit VM passes such values
        return static_cast<int32_t>(v);
    };
    // An element count beyond 32 bits fails too.
    auto oversized = [&](Oop o) { return known(o) && vm.reportedSize(o) > INT32_MAX; };
    int32_t width = 0, height = 0, a = 0, b = 0;
    if (p == Add) {
        a = integerAt(0);
        b = integerAt(1);
    } else {
        bad |= !isWords(args[0]) || !isWords(args[1]);
        width = integerAt(2);
        a = integerAt(3);
        if (p == Round) b = integerAt(4);
        if (p == Ripples) bad |= !isWordsOrBytes(args[4]) || !isWordsOrBytes(args[5]);
        bad |= oversized(args[0]) || oversized(args[1]);
        if (p == Ripples) bad |= oversized(args[4]) || oversized(args[5]);
        if (!bad) bad = vm.sizeOf(args[0]) != vm.sizeOf(args[1]) || width == 0;
        if (!bad) {
            height = static_cast<int32_t>(vm.sizeOf(args[0])) / width;
            if (p == Square || p == Round) bad = qtp::model::placementEndless(width, height, dotCall(p, args).stride());
            if (p == Ripples) {
                const int32_t maxDrops = a;
                const int64_t cells = int64_t{width} * height > 0 ? int64_t{width} * height : 0;
                bad = maxDrops == 0 || elementsOf(args[4]) < cells || elementsOf(args[5]) < cells;
            }
        }
    }

    const qtp::CallResult r = vm.callOnStack(plugin, name);
    if (kTrace) {
        std::fprintf(stderr, "call %d %s(", calls, name);
        for (size_t i = 0; i < args.size(); ++i) {
            const Oop o = args[i];
            if (Vm::isInteger(o))
                std::fprintf(stderr, "%s%lld", i ? ", " : "", static_cast<long long>(Vm::integerValue(o)));
            else if (known(o))
                std::fprintf(stderr, "%s%s#%llx[%lld]", i ? ", " : "",
                             vm.kind(o) == Kind::Words   ? "words"
                             : vm.kind(o) == Kind::Bytes ? "bytes"
                                                         : "pointers",
                             static_cast<unsigned long long>(o), static_cast<long long>(vm.reportedSize(o)));
            else
                std::fprintf(stderr, "%sno-object(0x%llx)", i ? ", " : "", static_cast<unsigned long long>(o));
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
        return {r.failed, r.returned};  // the sequence stays put; later calls and the probes show it
    }

    std::vector<Oop> stack(before.stack.begin(), before.stack.end() - static_cast<long>(args.size()));
    if (p == Add) {
        stack.resize(1);
        if (qtp::kWideInterface)
            stack.push_back(Vm::integer(a + int64_t{b}));  // the exact sum
        else
            stack.push_back(static_cast<int32_t>(static_cast<uint32_t>(a + int64_t{b}) << 1 | 1u));
    }
    if (vm.stack != stack) fault("call %d %s left the wrong stack", calls, name);

    if (p == Add) {
        for (const std::string &changed : vm.changedSince(before))
            if (changed != "stack") fault("call %d %s changed %s", calls, name, changed.c_str());
    } else {
        if (modelled) checkFrame(p, args, width, height);
        if (p == Ripples) canonicalNaNs(args);
        for (Oop o : args)
            if (known(o)) checked.objects[o].assign(vm.data(o), vm.data(o) + bytesOf(o));
    }
    return {r.failed, r.returned};
}

// A ripple call may leave a height that is not a number with any payload,
// and builds differ in which. Later calls may read those words as pixels, so
// both runs of a differential pair give every such height one payload (its
// sign kept) once the call has been checked: the next call then starts from
// the same objects in both.
QTP_NO_COVERAGE void Run::canonicalNaNs(const std::vector<Oop> &args) {
    for (const Oop heights : {args[4], args[5]}) {
        const size_t words = vm.kind(heights) == Kind::Bytes ? vm.sizeOf(heights) / 4 : vm.sizeOf(heights);
        uint8_t *at = vm.data(heights);
        for (size_t i = 0; i < words; ++i) {
            uint32_t w;
            std::memcpy(&w, at + 4 * i, 4);
            if (!isNaNBits(w)) continue;
            w = (w & 0x80000000u) | 0x7FC00000u;
            std::memcpy(at + 4 * i, &w, 4);
        }
    }
}

// The effects are fully determined by the arguments and the sequence: run the
// model on a copy of each object the call was handed, aliases included, and
// those objects must then be exactly that copy; the model writes nothing else,
// so every other object must be as it was. Ripples may give a height that is
// not a number another payload, which may then travel as a word.
QTP_NO_COVERAGE void Run::checkFrame(Primitive p, const std::vector<Oop> &args, int32_t width, int32_t height) {
    std::map<Oop, std::unique_ptr<uint32_t[]>> copy;
    for (Oop o : args) {
        if (!known(o) || copy.count(o)) continue;
        const std::vector<uint8_t> &bytes = checked.objects.at(o);
        std::unique_ptr<uint32_t[]> &words = copy[o];
        words.reset(new uint32_t[bytes.size() / 4 + 1]);  // never empty, so an address
        words[bytes.size() / 4] = 0;
        if (!bytes.empty()) std::memcpy(words.get(), bytes.data(), bytes.size());
    }
    auto words = [&](Oop o) { return copy.at(o).get(); };
    const char *name = signatureOf(p).name;
    if (p == Ripples) {
        qtp::model::rippleFrame(words(args[0]), words(args[1]), words(args[4]), words(args[5]), width, height,
                                Vm::integerValue(args[3]), random);
    } else {
        const qtp::model::DotCall dots = dotCall(p, args);
        if (qtp::model::dotsFrame(dots, words(args[0]), words(args[1]), width, height, random) < 0)
            fault("call %d %s: dot placement on %d x %d, stride %lld did not end", calls, name, width, height,
                  static_cast<long long>(dots.stride()));
    }
    for (const auto &[oop, bytes] : checked.objects) {
        const uint8_t *now = vm.data(oop);
        const auto it = copy.find(oop);
        const uint8_t *want = it == copy.end() ? bytes.data() : reinterpret_cast<const uint8_t *>(it->second.get());
        if (bytes.empty() || std::memcmp(now, want, bytes.size()) == 0) continue;
        for (size_t i = 0; i < bytes.size(); i += 4) {
            const size_t n = bytes.size() - i < 4 ? bytes.size() - i : 4;
            if (std::memcmp(now + i, want + i, n) == 0) continue;
            uint32_t got = 0, model = 0;
            std::memcpy(&got, now + i, n);
            std::memcpy(&model, want + i, n);
            if (p == Ripples && n == 4 && isNaNBits(got) && isNaNBits(model)) continue;
            fault("call %d %s: object 0x%x bytes %zu-%zu are 0x%08x, the model gives 0x%08x", calls, name,
                  static_cast<unsigned>(oop), i, i + n - 1, got, model);
        }
    }
}

// The same input on two builds: every call alike in answer, stack and
// objects, and so the sequences alike after it.
QTP_NO_COVERAGE void compareCall(int n, Run &a, const Outcome &x, Run &b, const Outcome &y) {
    if (x.failed != y.failed || x.returned != y.returned)
        fault("call %d: the module %s and answered %d, the plain loops %s and answered %d", n,
              x.failed ? "failed" : "succeeded", x.returned, y.failed ? "failed" : "succeeded", y.returned);
    if (a.vm.stack != b.vm.stack) fault("call %d: the module and the plain loops left other stacks", n);
    for (const Oop oop : a.objects) {
        const size_t size = a.bytesOf(oop);
        const uint8_t *mine = a.vm.data(oop), *other = b.vm.data(oop);
        if (size == 0 || std::memcmp(mine, other, size) == 0) continue;
        for (size_t i = 0; i < size; i += 4) {
            const size_t len = size - i < 4 ? size - i : 4;
            if (std::memcmp(mine + i, other + i, len) == 0) continue;
            uint32_t u = 0, v = 0;
            std::memcpy(&u, mine + i, len);
            std::memcpy(&v, other + i, len);
            if (len == 4 && isNaNBits(u) && isNaNBits(v)) continue;
            fault("call %d: object 0x%x bytes %zu-%zu are 0x%08x from the module, 0x%08x from the plain loops", n,
                  static_cast<unsigned>(oop), i, i + len - 1, u, v);
        }
    }
}

// Reads the input once and makes each call on every run in turn, comparing
// the runs after each. The runs' VMs make the same objects in the same order,
// so an object has the same reference in each. Only the first run's effects
// are checked against the model: the others must equal it object for object
// (a height that is not a number aside), so they equal the model too.
void runInput(const std::vector<Run *> &runs, const uint8_t *data, size_t size) {
    Reader in(data, size);
    Run &first = *runs.front();
    for (Run *run : runs) run->bind(1, 1);
    for (Run *run : runs) {
        Reader objects = in;
        makeObjects(objects, run->vm, run->objects);
        if (run == runs.back()) in = objects;
    }
    auto call = [&](Primitive p, Oop receiver, const std::vector<Oop> &args) {
        const Outcome x = first.call(p, receiver, args);
        for (size_t k = 1; k < runs.size(); ++k)
            compareCall(first.calls, first, x, *runs[k], runs[k]->call(p, receiver, args, false));
    };
    const std::vector<Oop> &pool = first.objects;
    for (int k = 0; k < kMaxCalls && !in.empty(); ++k) {
        const uint8_t op = in.byte();
        if (op % 5 == 4) {
            const int32_t majors[] = {1, 1, 0, 2, -1, 257};
            const int32_t minors[] = {1, 0, -1, 9, 2, INT32_MAX, INT32_MIN};
            const uint8_t v = in.byte();
            for (Run *run : runs) run->bind(majors[v % 6], minors[(v >> 3) % 7]);
            continue;
        }
        const Primitive p = static_cast<Primitive>(op % 5);
        const uint8_t r = in.byte();
        const Oop receiver = r & 1 ? Vm::integer(r) : pool[r % pool.size()];
        std::vector<Oop> args;
        const qtp::model::Signature &s = signatureOf(p);
        for (size_t i = 0; i < s.argc; ++i) args.push_back(readArgument(in, first.vm, pool, s.args[i].kind));
        call(p, receiver, args);
    }

    // The module's sequence must stand where the model's does: a failed call
    // that drew, or a successful one that drew too few or too many, moves
    // these last dots. Each is a 3 x 3 patch on a 256 x 3 image whose pixels
    // hold their own index, so it always paints and the model checks it
    // exactly like any other call; the tests' sequence probe would cost a
    // 32768 x 3 image per input.
    static const std::vector<uint32_t> ownIndex = [] {
        std::vector<uint32_t> v(768);
        for (uint32_t i = 0; i < 768; ++i) v[i] = 0x00010000u + i;
        return v;
    }();
    Oop probeSrc = 0, probeDst = 0;
    for (Run *run : runs) {
        probeSrc = run->vm.words(ownIndex);
        probeDst = run->vm.words(768);
        run->objects.push_back(probeSrc);
        run->objects.push_back(probeDst);
    }
    for (int k = 0; k < 4; ++k)
        call(Round, probeSrc, {probeSrc, probeDst, Vm::integer(256), Vm::integer(2), Vm::integer(1000)});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    plugin();  // load the module before the first input, as a VM would
    plainPlugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Run module(plugin());
    std::vector<Run *> runs{&module};
    std::unique_ptr<Run> plainRun;
    if (const qtp::LoadedModule *plain = plainPlugin()) {
        plainRun.reset(new Run(*plain));
        runs.push_back(plainRun.get());
    }
    // Every build's random sequence starts at state 1, as on a new thread:
    // the model starts every input there, and each input's last dots would
    // show a reset in the wrong place. Where the host cannot reset them, a
    // new thread runs the input.
    bool fresh = true;
    for (Run *run : runs) fresh = qtp::resetThreadLocals(run->plugin) && fresh;
    if (fresh) {
        runInput(runs, data, size);
    } else {
        std::thread t([&] { runInput(runs, data, size); });
        t.join();
    }
    return 0;
}
