// A stand-in for the Smalltalk VM, as far as a primitive module can see it:
// an 84-slot interpreter proxy, a stack, a per-call success flag and an
// object memory. It plays the interface of its build's word size (slots.h):
// the 32-bit VM's (32-bit entries, SmallIntegers value x 2 + 1) or the 64-bit
// VM's (64-bit entries, references with bits above 32 set, SmallIntegers
// value x 8 + 1, slot 50 integerObjectOf), so a module that truncates a
// value or builds a tagged word itself gives wrong answers. It is strict and it records: every proxy call a
// primitive makes is logged, anything outside the plugin protocol is reported
// as a violation, and every object sits between guard words that are checked
// after each call.
#ifndef QTP_HOST_VM_H
#define QTP_HOST_VM_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "slots.h"

namespace qtp {

// A stack entry: an object reference or a SmallInteger, as wide as the
// interface's sqInt.
using Oop = intptr_t;

class LoadedModule;

enum class Kind { Words, Bytes, Pointers };

// One proxy call made by the module.
struct Op {
    int slot;
    int64_t arg[2];
    int argc;
    int64_t result;  // pointers are shown as 1 (non-null) or 0
    std::string text() const;  // e.g. "stackValue(3)=0x1008"
    std::string name() const;  // e.g. "stackValue"
};

const char *slotName(int slot);  // names of the slots the host serves, else nullptr

struct CallResult {
    int returned = -1;  // the primitive's int answer
    bool failed = false;  // success flag cleared at return
    std::vector<Op> ops;  // proxy calls, in order
    std::vector<std::string> violations;  // protocol breaches and guard damage
    std::vector<std::string> opNames() const;
    std::vector<std::string> opTexts() const;
};

class Vm {
public:
    static constexpr size_t kGuardWords = 4;
    static constexpr uint32_t kGuard = 0xC0DEFA11u;
    static constexpr uint8_t kPadByte = 0xA5;

    Vm();
    ~Vm();
    Vm(const Vm &) = delete;
    Vm &operator=(const Vm &) = delete;

    // The versions slots 0 and 1 answer: a 32-bit VM's minor version 1, or
    // one in the teens as 64-bit VMs answer.
    Oop majorVersionAnswer = 1;
    Oop minorVersionAnswer = kWideInterface ? 17 : 1;

    // The table handed to setInterpreter: 84 native function pointers.
    const void *proxyTable() const;

    // --- object memory -------------------------------------------------
    // SmallIntegers. 32-bit: value * 2 + 1 in 32 bits (a value outside
    // -2^30 to 2^30 - 1 wraps). 64-bit: value * 8 + 1, for -2^60 to 2^60 - 1
    // (std::invalid_argument outside).
    static constexpr int kTagBits = kWideInterface ? 3 : 1;
    static constexpr int64_t kSmallIntegerMax = (int64_t{1} << ((kWideInterface ? 64 : 32) - kTagBits - 1)) - 1;
    static constexpr int64_t kSmallIntegerMin = -kSmallIntegerMax - 1;
    static Oop integer(int64_t value);
    static bool isInteger(Oop oop) { return (oop & ((Oop{1} << kTagBits) - 1)) == 1; }
    static Oop integerValue(Oop oop) { return oop >> kTagBits; }

    Oop words(size_t count, uint32_t fill = 0);
    Oop words(const std::vector<uint32_t> &elements);
    Oop floats(const std::vector<float> &elements);  // a word object of floats
    Oop bytes(size_t count, uint8_t fill = 0);
    Oop bytes(const std::vector<uint8_t> &elements);
    Oop pointers(size_t count);  // indexable, but neither words nor bytes

    // Makes stSizeOf answer `count` for the object instead of the elements it
    // holds: a hostile VM's object that claims more than it has. Memory past
    // the real elements stays guarded as before.
    void reportSize(Oop oop, int64_t count);
    int64_t reportedSize(Oop oop) const;  // what stSizeOf answers

    Kind kind(Oop oop) const;
    size_t sizeOf(Oop oop) const;  // elements (words or bytes)
    uint8_t *data(Oop oop);  // first element
    uint32_t *wordData(Oop oop) { return reinterpret_cast<uint32_t *>(data(oop)); }
    std::vector<uint32_t> wordsOf(Oop oop) const;  // a copy, 4 bytes an element
    void setWords(Oop oop, const std::vector<uint32_t> &elements);

    // Every object's bytes and the stack, to prove a call touched nothing.
    struct Snapshot {
        std::vector<Oop> stack;
        std::map<Oop, std::vector<uint8_t>> objects;
    };
    Snapshot snapshot() const;
    // Objects whose bytes differ from the snapshot, and "stack" if it does.
    std::vector<std::string> changedSince(const Snapshot &before) const;

    // Guard words or padding bytes that differ from what they were made with.
    std::vector<std::string> damagedGuards() const;

    // --- stack -----------------------------------------------------------
    std::vector<Oop> stack;  // back() is the top
    void push(Oop oop) { stack.push_back(oop); }

    // --- calls -----------------------------------------------------------
    // Hands this VM's proxy to the plugin; answers setInterpreter's answer.
    // The ops it made are in lastOps().
    int bind(const LoadedModule &plugin);
    // Pushes receiver and arguments (first argument deepest), starts a fresh
    // success flag and runs the named primitive.
    CallResult call(const LoadedModule &plugin, const char *primitive, Oop receiver, const std::vector<Oop> &arguments);
    // Runs a primitive on the stack as it stands.
    CallResult callOnStack(const LoadedModule &plugin, const char *primitive);
    const std::vector<Op> &lastOps() const { return ops_; }

    struct Object;

private:
    template <int T>
    friend struct ProxySlots;
    friend struct SlotDispatch;

    Oop doMinorVersion();
    Oop doMajorVersion();
    Oop doPop(Oop count);
    Oop doPopthenPush(Oop count, Oop value);
    Oop doStackIntegerValue(Oop depth);
    Oop doStackValue(Oop depth);
    void *doFirstIndexableField(Oop oop);
    Oop doStSizeOf(Oop oop);
    Oop doIsWords(Oop oop);
    Oop doIsWordsOrBytes(Oop oop);
#if QTP_HOST_WIDE
    Oop doIntegerObjectOf(Oop value);
#endif
    Oop doFailed();
    Oop doSuccess(Oop flag);
    void doUnlisted(int slot);

    void record(Slot slot, int argc, Oop a0, Oop a1, int64_t result);
    void violation(const std::string &what);
    Object *find(Oop oop);
    const Object *find(Oop oop) const;
    Object &object(Oop oop);
    const Object &object(Oop oop) const;
    Oop allocate(Kind kind, size_t count, uint8_t fill);
    bool entryAt(Oop depth, Oop *entry, const char *what);

    int table_;  // which of the static proxy tables this VM owns
    std::map<Oop, Object *> objects_;
    // References are multiples of 8, so never SmallIntegers; in the 64-bit
    // interface they have bits above 32 set, so a truncated one names no
    // object.
    Oop nextOop_ = kWideInterface ? static_cast<Oop>(0x00007A5E00001000ull) : 0x1000;
    bool failed_ = false;
    std::vector<Op> ops_;
    std::vector<std::string> violations_;
};

}  // namespace qtp

#endif
