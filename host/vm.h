// A stand-in for the Smalltalk VM, as far as a primitive module can see it:
// an 84-slot interpreter proxy, a stack of 32-bit entries, a per-call success
// flag and an object memory. It is strict and it records: every proxy call a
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

namespace qtp {

using Oop = int32_t;  // an object reference or a tagged integer

class LoadedModule;
enum class Slot : int;

enum class Kind { Words, Bytes, Pointers };

// One proxy call made by the module.
struct Op {
    int slot;
    int32_t arg[2];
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
    static constexpr int kSlots = 84;
    static constexpr size_t kGuardWords = 4;
    static constexpr uint32_t kGuard = 0xC0DEFA11u;
    static constexpr uint8_t kPadByte = 0xA5;

    Vm();
    ~Vm();
    Vm(const Vm &) = delete;
    Vm &operator=(const Vm &) = delete;

    // The versions slots 0 and 1 answer.
    int32_t majorVersionAnswer = 1;
    int32_t minorVersionAnswer = 1;

    // The table handed to setInterpreter: 84 native function pointers.
    const void *proxyTable() const;

    // --- object memory -------------------------------------------------
    static Oop integer(int32_t value);  // tagged: value * 2 + 1, in 32 bits
    static bool isInteger(Oop oop) { return (oop & 1) != 0; }
    static int32_t integerValue(Oop oop) { return oop >> 1; }

    Oop words(size_t count, uint32_t fill = 0);
    Oop words(const std::vector<uint32_t> &elements);
    Oop floats(const std::vector<float> &elements);  // a word object of floats
    Oop bytes(size_t count, uint8_t fill = 0);
    Oop bytes(const std::vector<uint8_t> &elements);
    Oop pointers(size_t count);  // indexable, but neither words nor bytes

    Kind kind(Oop oop) const;
    size_t sizeOf(Oop oop) const;  // elements (words or bytes)
    uint8_t *data(Oop oop);  // first element
    uint32_t *wordData(Oop oop) { return reinterpret_cast<uint32_t *>(data(oop)); }
    std::vector<uint32_t> wordsOf(Oop oop) const;  // a copy, 4 bytes an element
    void setWords(Oop oop, const std::vector<uint32_t> &elements);

    // Every object's bytes and the stack, to prove a call touched nothing.
    struct Snapshot {
        std::vector<int32_t> stack;
        std::map<Oop, std::vector<uint8_t>> objects;
    };
    Snapshot snapshot() const;
    // Objects whose bytes differ from the snapshot, and "stack" if it does.
    std::vector<std::string> changedSince(const Snapshot &before) const;

    // Guard words or padding bytes that differ from what they were made with.
    std::vector<std::string> damagedGuards() const;

    // --- stack -----------------------------------------------------------
    std::vector<int32_t> stack;  // back() is the top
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

    int32_t doMinorVersion();
    int32_t doMajorVersion();
    int32_t doPop(int32_t count);
    int32_t doPopthenPush(int32_t count, int32_t value);
    int32_t doStackIntegerValue(int32_t depth);
    int32_t doStackValue(int32_t depth);
    void *doFirstIndexableField(int32_t oop);
    int32_t doStSizeOf(int32_t oop);
    int32_t doIsWords(int32_t oop);
    int32_t doIsWordsOrBytes(int32_t oop);
    int32_t doFailed();
    int32_t doSuccess(int32_t flag);
    void doUnlisted(int slot);

    void record(Slot slot, int argc, int32_t a0, int32_t a1, int64_t result);
    void violation(const std::string &what);
    Object *find(Oop oop);
    const Object *find(Oop oop) const;
    Object &object(Oop oop);
    const Object &object(Oop oop) const;
    Oop allocate(Kind kind, size_t count, uint8_t fill);
    bool entryAt(int32_t depth, int32_t *entry, const char *what);

    int table_;  // which of the static proxy tables this VM owns
    std::map<Oop, Object *> objects_;
    Oop nextOop_ = 0x1000;
    bool failed_ = false;
    std::vector<Op> ops_;
    std::vector<std::string> violations_;
};

}  // namespace qtp

#endif
