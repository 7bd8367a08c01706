/*
 * Plays an interpreter to a loaded primitive module and logs what the module asks of it. While a
 * primitive runs, it comes back through a static function table whose functions find their Vm in
 * g_owner and hand over to its do methods. Those work on the stack, the object map and the success
 * flag, and log through record or doUnlisted. Once the primitive returns, callOnStack gathers the
 * log, the flag and the guard check into one CallResult. bind must come before the primitives run,
 * since it hands the module this table.
 */
#include "vm.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "loaded_module.h"
#include "slots.h"

namespace qtp {

// An object: its elements between guard words. Byte objects are padded to a
// whole word with kPadByte, which is checked like the guards.
struct Vm::Object {
    Kind kind;
    size_t count;  // elements
    std::vector<uint32_t> storage;  // guards, elements, padding, guards
    int64_t reported = -1;  // what stSizeOf answers instead of count, if set
    uint8_t *data() { return reinterpret_cast<uint8_t *>(storage.data() + kGuardWords); }
    const uint8_t *data() const { return reinterpret_cast<const uint8_t *>(storage.data() + kGuardWords); }
    // Pointer elements take 4 bytes as words do, in the 64-bit interface too.
    size_t dataBytes() const { return kind == Kind::Bytes ? count : count * 4; }
    // Rounds up to whole words: 5 bytes give (5 + 3) / 4 = 2 words, which leaves 3 padding bytes.
    size_t dataWords() const { return (dataBytes() + 3) / 4; }
};

namespace {

constexpr int kTables = 8;
// Null marks a free table. The proxy functions read their entry at each call, so a table goes over
// to the next VM that claims its number.
Vm *g_owner[kTables];

}  // namespace

const char *slotName(int slot) {
    const SlotInfo *s = slotInfo(slot);
    return s ? s->name : nullptr;
}

// One static set of proxy functions per table: the proxy has no context
// argument, so each table's functions know their VM by their table number.
template <int T>
struct ProxySlots {
    static Oop minorVersion() { return g_owner[T]->doMinorVersion(); }
    static Oop majorVersion() { return g_owner[T]->doMajorVersion(); }
    static Oop pop(Oop n) { return g_owner[T]->doPop(n); }
    static Oop popthenPush(Oop n, Oop v) { return g_owner[T]->doPopthenPush(n, v); }
    static Oop stackIntegerValue(Oop d) { return g_owner[T]->doStackIntegerValue(d); }
    static Oop stackValue(Oop d) { return g_owner[T]->doStackValue(d); }
    static void *firstIndexableField(Oop o) { return g_owner[T]->doFirstIndexableField(o); }
    static Oop stSizeOf(Oop o) { return g_owner[T]->doStSizeOf(o); }
    static Oop isWords(Oop o) { return g_owner[T]->doIsWords(o); }
    static Oop isWordsOrBytes(Oop o) { return g_owner[T]->doIsWordsOrBytes(o); }
#if QTP_HOST_WIDE
    static Oop integerObjectOf(Oop v) { return g_owner[T]->doIntegerObjectOf(v); }
#endif
    static Oop failed() { return g_owner[T]->doFailed(); }
    static Oop success(Oop f) { return g_owner[T]->doSuccess(f); }
    template <int S>
    static Oop unlisted() {
        // Each slot number has its own instantiation, which is how a function called without any
        // context can tell which slot was used.
        g_owner[T]->doUnlisted(S);
        return 0;
    }

    using Slot = void (*)();
    template <typename F>
    static Slot slot(F f) {
        // Functions of different signatures share one array through this cast, so a caller has to
        // convert an entry back to its real type before calling it.
        return reinterpret_cast<Slot>(f);
    }

    template <size_t... S>
    static void fillUnlisted(Slot *table, std::index_sequence<S...>) {
        ((table[S] = slot(&unlisted<static_cast<int>(S)>)), ...);
    }

    static Slot *table() {
        static Slot t[kProxySlots];
        static bool filled = false;
        if (!filled) {
            // Every slot first gets its reporting function, then the listed ones are overwritten.
            // The other order would leave no slot served.
            fillUnlisted(t, std::make_index_sequence<kProxySlots>());
#define QTP_SLOT_SERVE(index, name, whileFailed) t[index] = slot(&name);
            QTP_HOST_SLOTS(QTP_SLOT_SERVE)
#undef QTP_SLOT_SERVE
            filled = true;
        }
        return t;
    }
};

namespace {

template <size_t... T>
const void *tableOf(int t, std::index_sequence<T...>) {
    // T must be known at compile time but t is not, so all the tables are made and one is picked.
    const void *tables[] = {ProxySlots<static_cast<int>(T)>::table()...};
    return tables[t];
}

std::string hex(Oop v) {
    char buf[32];
    // Going through uintptr_t keeps a negative 32-bit value at eight digits instead of extending
    // its sign to sixteen.
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(static_cast<uintptr_t>(v)));
    return buf;
}

}  // namespace

std::string Op::name() const {
    const char *n = slotName(slot);
    return n ? n : "slot" + std::to_string(slot);
}

std::string Op::text() const {
    std::string s = name() + "(";
    for (int i = 0; i < argc; ++i) {
        if (i) s += ", ";
        s += std::to_string(arg[i]);
    }
    s += ")";
    const Slot which = static_cast<Slot>(slot);
    // These three answer nothing of use to the module, so their text ends at the bracket, as in
    // pop(2).
    if (which != Slot::pop && which != Slot::popthenPush && which != Slot::success) s += "=" + std::to_string(result);
    return s;
}

std::vector<std::string> CallResult::opNames() const {
    std::vector<std::string> v;
    for (const Op &op : ops) v.push_back(op.name());
    return v;
}

std::vector<std::string> CallResult::opTexts() const {
    std::vector<std::string> v;
    for (const Op &op : ops) v.push_back(op.text());
    return v;
}

Vm::Vm() {
    // The member itself is the loop counter, so the break leaves it at the lowest free number.
    // When none is free the constructor throws before it claims an entry, and the destructor does
    // not run.
    for (table_ = 0; table_ < kTables; ++table_)
        if (!g_owner[table_]) break;
    if (table_ == kTables) throw std::runtime_error("host: too many VMs alive at once");
    g_owner[table_] = this;
}

Vm::~Vm() {
    g_owner[table_] = nullptr;
    for (auto &entry : objects_) delete entry.second;
}

const void *Vm::proxyTable() const { return tableOf(table_, std::make_index_sequence<kTables>()); }

// --- object memory ---------------------------------------------------------

Oop Vm::integer(int64_t value) {
    if (kWideInterface && (value < kSmallIntegerMin || value > kSmallIntegerMax))
        throw std::invalid_argument("host: " + std::to_string(value) + " is no SmallInteger");
    // The shift is done unsigned so that negative values are well defined. In the 32-bit interface
    // 5 becomes 11, and 2^30 wraps and reads back as -2^30; in the 64-bit one -2 becomes -15.
    return static_cast<Oop>((static_cast<uintptr_t>(value) << kTagBits) | 1u);
}

Oop Vm::allocate(Kind kind, size_t count, uint8_t fill) {
    auto *o = new Object{kind, count, {}};
    // The order matters: everything starts as guard, the data words become padding, then the
    // elements are filled. With 5 bytes, 8 are padded and 5 overwritten, so the last 3 keep
    // kPadByte for damagedGuards to check.
    o->storage.assign(kGuardWords * 2 + o->dataWords(), kGuard);
    std::memset(o->data(), kPadByte, o->dataWords() * 4);
    std::memset(o->data(), fill, o->dataBytes());
    // References are map keys, not addresses, and are not reused, so a module that treats one as a
    // pointer does not reach the elements.
    Oop oop = nextOop_;
    nextOop_ += 8;  // even, so never a tagged integer
    objects_[oop] = o;
    return oop;
}

Oop Vm::words(size_t count, uint32_t fill) {
    Oop oop = allocate(Kind::Words, count, 0);
    uint32_t *w = wordData(oop);
    // allocate fills by the byte, so a 32-bit pattern has to be written word by word.
    for (size_t i = 0; i < count; ++i) w[i] = fill;
    return oop;
}

Oop Vm::words(const std::vector<uint32_t> &elements) {
    Oop oop = allocate(Kind::Words, elements.size(), 0);
    if (!elements.empty()) std::memcpy(data(oop), elements.data(), elements.size() * 4);
    return oop;
}

Oop Vm::floats(const std::vector<float> &elements) {
    Oop oop = allocate(Kind::Words, elements.size(), 0);
    if (!elements.empty()) std::memcpy(data(oop), elements.data(), elements.size() * 4);
    return oop;
}

Oop Vm::bytes(size_t count, uint8_t fill) { return allocate(Kind::Bytes, count, fill); }

Oop Vm::bytes(const std::vector<uint8_t> &elements) {
    Oop oop = allocate(Kind::Bytes, elements.size(), 0);
    if (!elements.empty()) std::memcpy(data(oop), elements.data(), elements.size());
    return oop;
}

Oop Vm::pointers(size_t count) {
    Oop oop = allocate(Kind::Pointers, count, 0);
    uint32_t *w = wordData(oop);
    // Each element starts as the tagged SmallInteger 0, which is the word 1.
    for (size_t i = 0; i < count; ++i) w[i] = static_cast<uint32_t>(integer(0));
    return oop;
}

Vm::Object *Vm::find(Oop oop) {
    // Answers null for an unknown reference, since a module may pass anything. The host's own
    // accessors go through object, which throws instead.
    auto it = objects_.find(oop);
    return it == objects_.end() ? nullptr : it->second;
}

const Vm::Object *Vm::find(Oop oop) const {
    auto it = objects_.find(oop);
    return it == objects_.end() ? nullptr : it->second;
}

Vm::Object &Vm::object(Oop oop) {
    Object *o = find(oop);
    if (!o) throw std::invalid_argument("host: no object " + hex(oop));
    return *o;
}

const Vm::Object &Vm::object(Oop oop) const {
    const Object *o = find(oop);
    if (!o) throw std::invalid_argument("host: no object " + hex(oop));
    return *o;
}

void Vm::reportSize(Oop oop, int64_t count) {
    // Negative counts are refused because -1 in the field means that nothing is claimed. A claim
    // of 0 is valid and hides the real elements.
    if (count < 0 || (!kWideInterface && count > INT32_MAX))
        throw std::invalid_argument("host: a size of " + std::to_string(count) + " does not fit the interface");
    object(oop).reported = count;
}

int64_t Vm::reportedSize(Oop oop) const {
    const Object &o = object(oop);
    return o.reported >= 0 ? o.reported : static_cast<int64_t>(o.count);
}

Kind Vm::kind(Oop oop) const { return object(oop).kind; }
size_t Vm::sizeOf(Oop oop) const { return object(oop).count; }
uint8_t *Vm::data(Oop oop) { return object(oop).data(); }

std::vector<uint32_t> Vm::wordsOf(Oop oop) const {
    const Object &o = object(oop);
    // Only whole words are copied: a byte object of 5 gives one word and its last byte is dropped.
    std::vector<uint32_t> v(o.dataBytes() / 4);
    if (!v.empty()) std::memcpy(v.data(), o.data(), v.size() * 4);
    return v;
}

void Vm::setWords(Oop oop, const std::vector<uint32_t> &elements) {
    Object &o = object(oop);
    // The limit is the element bytes without the padding. A shorter list leaves the remaining
    // elements as they were.
    if (elements.size() * 4 > o.dataBytes()) throw std::invalid_argument("host: setWords too long");
    if (!elements.empty()) std::memcpy(o.data(), elements.data(), elements.size() * 4);
}

Vm::Snapshot Vm::snapshot() const {
    Snapshot s;
    s.stack = stack;
    for (const auto &entry : objects_) {
        const Object &o = *entry.second;
        // Guards and padding are left out; damagedGuards looks after those.
        s.objects[entry.first].assign(o.data(), o.data() + o.dataBytes());
    }
    return s;
}

std::vector<std::string> Vm::changedSince(const Snapshot &before) const {
    std::vector<std::string> changed;
    if (stack != before.stack) changed.push_back("stack");
    for (const auto &entry : objects_) {
        const Object &o = *entry.second;
        auto it = before.objects.find(entry.first);
        // Objects made after the snapshot have nothing to be compared with and are not reported.
        if (it == before.objects.end()) continue;
        if (it->second.size() != o.dataBytes() ||
            (o.dataBytes() && std::memcmp(it->second.data(), o.data(), o.dataBytes()) != 0))
            changed.push_back("object " + hex(entry.first));
    }
    return changed;
}

std::vector<std::string> Vm::damagedGuards() const {
    std::vector<std::string> damaged;
    for (const auto &entry : objects_) {
        const Object &o = *entry.second;
        bool ok = true;
        // Index of the first guard word after the data. For 5 bytes it is 4 + 2 = 6, so words 0 to
        // 3 and 6 to 9 are guards and data bytes 5 to 7 are padding.
        const size_t tail = kGuardWords + o.dataWords();
        for (size_t i = 0; i < kGuardWords; ++i) ok = ok && o.storage[i] == kGuard && o.storage[tail + i] == kGuard;
        for (size_t b = o.dataBytes(); b < o.dataWords() * 4; ++b) ok = ok && o.data()[b] == kPadByte;
        if (!ok) damaged.push_back("guard of object " + hex(entry.first) + " damaged");
    }
    return damaged;
}

// --- calls -----------------------------------------------------------------

int Vm::bind(const LoadedModule &plugin) {
    // Cleared first, so that lastOps afterwards holds just what setInterpreter called.
    ops_.clear();
    violations_.clear();
    return plugin.setInterpreter(proxyTable());
}

CallResult Vm::call(const LoadedModule &plugin, const char *primitive, Oop receiver,
                    const std::vector<Oop> &arguments) {
    // With two arguments the receiver ends up at depth 2, the first argument at 1 and the last at
    // 0. Nothing here takes them off again: entries the primitive did not pop stay for the caller
    // to inspect.
    push(receiver);
    for (Oop a : arguments) push(a);
    return callOnStack(plugin, primitive);
}

CallResult Vm::callOnStack(const LoadedModule &plugin, const char *primitive) {
    LoadedModule::Primitive fn = plugin.primitive(primitive);
    if (!fn) throw std::runtime_error(std::string("host: no export ") + primitive + " in " + plugin.path());
    ops_.clear();
    violations_.clear();
    // Log, violations and flag belong to one call, so they are reset right before the primitive
    // runs. The stack and the objects carry over.
    failed_ = false;
    CallResult r;
    r.returned = fn();
    r.failed = failed_;
    r.ops = ops_;
    r.violations = violations_;
    // Guard damage goes into the result alone and not into violations_, and it is found by
    // checking all objects, not just the ones passed in.
    for (std::string &d : damagedGuards()) r.violations.push_back(std::move(d));
    return r;
}

void Vm::record(Slot slot, int argc, Oop a0, Oop a1, int64_t result) {
    const int index = static_cast<int>(slot);
    // Not null, because the Slot names and the table come from the same list. Unlisted slots are
    // logged by doUnlisted instead.
    const SlotInfo *info = slotInfo(index);
    // A breach is only noted; the operation is still logged and carried out, so the rest of the
    // call can be observed.
    if (failed_ && !info->whileFailed) {
        std::string call = std::string(info->name) + "(";
        for (int i = 0; i < argc; ++i) call += (i ? ", " : "") + hex(i ? a1 : a0);
        violation(call + ") after the call had failed");
    }
    ops_.push_back(Op{index, {a0, a1}, argc, result});
}

void Vm::violation(const std::string &what) { violations_.push_back(what); }

void Vm::doUnlisted(int slot) {
    ops_.push_back(Op{slot, {0, 0}, 0, 0});
    violation("unlisted proxy slot " + std::to_string(slot) + " called");
}

Oop Vm::doMinorVersion() {
    record(Slot::minorVersion, 0, 0, 0, minorVersionAnswer);
    return minorVersionAnswer;
}

Oop Vm::doMajorVersion() {
    record(Slot::majorVersion, 0, 0, 0, majorVersionAnswer);
    return majorVersionAnswer;
}

Oop Vm::doPop(Oop count) {
    record(Slot::pop, 1, count, 0, 0);
    // A count equal to the stack's size is allowed and empties it. A bad count is reported and
    // leaves the stack untouched.
    if (count < 0 || static_cast<size_t>(count) > stack.size()) {
        violation("pop(" + std::to_string(count) + ") with " + std::to_string(stack.size()) + " entries");
        return 0;
    }
    stack.resize(stack.size() - static_cast<size_t>(count));
    return 0;
}

Oop Vm::doPopthenPush(Oop count, Oop value) {
    record(Slot::popthenPush, 2, count, value, 0);
    if (count < 0 || static_cast<size_t>(count) > stack.size()) {
        violation("popthenPush(" + std::to_string(count) + ") with " + std::to_string(stack.size()) + " entries");
        return 0;
    }
    // The value goes on after the entries come off. A primitive with two arguments passes 3 to
    // replace them and the receiver with its answer.
    stack.resize(stack.size() - static_cast<size_t>(count));
    stack.push_back(value);
    return 0;
}

bool Vm::entryAt(Oop depth, Oop *entry, const char *what) {
    // Depth 0 is the top, so with 3 entries depth 2 reads stack[0] and depth 3 is already outside.
    // On false the caller's entry keeps its value.
    if (depth < 0 || static_cast<size_t>(depth) >= stack.size()) {
        violation(std::string(what) + "(" + std::to_string(depth) + ") beyond a stack of " +
                  std::to_string(stack.size()));
        return false;
    }
    *entry = stack[stack.size() - 1 - static_cast<size_t>(depth)];
    return true;
}

Oop Vm::doStackIntegerValue(Oop depth) {
    Oop entry = 0, value = 0;
    // Both bad cases clear the success flag and answer 0, but only a depth beyond the stack is a
    // violation. An entry that is no SmallInteger is an ordinary failure.
    if (!entryAt(depth, &entry, "stackIntegerValue")) {
        failed_ = true;
    } else if (isInteger(entry)) {
        value = integerValue(entry);
    } else {
        failed_ = true;
    }
    record(Slot::stackIntegerValue, 1, depth, 0, value);
    return value;
}

Oop Vm::doStackValue(Oop depth) {
    Oop entry = 0;
    // Beyond the stack the entry stays 0. That is reported as a violation, yet the success flag is
    // left alone.
    entryAt(depth, &entry, "stackValue");
    record(Slot::stackValue, 1, depth, 0, entry);
    return entry;
}

void *Vm::doFirstIndexableField(Oop oop) {
    void *p = nullptr;
    // Hands out the real address of the elements, so the module's writes bypass this class; only
    // the guards and snapshots reveal them. The address is non-null even for an empty object, as
    // its guards always take up storage.
    if (Object *o = isInteger(oop) ? nullptr : find(oop))
        p = o->data();
    else
        violation("firstIndexableField(" + hex(oop) + ") of a non-object");
    record(Slot::firstIndexableField, 1, oop, 0, p != nullptr);
    return p;
}

Oop Vm::doStSizeOf(Oop oop) {
    Oop n = 0;
    // A claimed size wins over the real one. A SmallInteger or unknown reference answers 0 with
    // neither a violation nor a failure.
    if (const Object *o = isInteger(oop) ? nullptr : find(oop))
        n = static_cast<Oop>(o->reported >= 0 ? o->reported : static_cast<int64_t>(o->count));
    record(Slot::stSizeOf, 1, oop, 0, n);
    return n;
}

Oop Vm::doIsWords(Oop oop) {
    const Object *o = isInteger(oop) ? nullptr : find(oop);
    Oop r = o && o->kind == Kind::Words;
    record(Slot::isWords, 1, oop, 0, r);
    return r;
}

Oop Vm::doIsWordsOrBytes(Oop oop) {
    const Object *o = isInteger(oop) ? nullptr : find(oop);
    // Pointer objects, SmallIntegers and unknown references all answer 0.
    Oop r = o && (o->kind == Kind::Words || o->kind == Kind::Bytes);
    record(Slot::isWordsOrBytes, 1, oop, 0, r);
    return r;
}

#if QTP_HOST_WIDE
// Served in the 64-bit interface only (the 32-bit table leaves slot 50
// unlisted): the module's one way to make a SmallInteger there.
Oop Vm::doIntegerObjectOf(Oop value) {
    Oop word = 0;
    // Checked before integer is called, as its exception would otherwise unwind through the
    // module's code. Out of range the answer is 0, which is not a tagged integer.
    if (value < kSmallIntegerMin || value > kSmallIntegerMax)
        violation("integerObjectOf(" + std::to_string(value) + ") outside the SmallInteger range");
    else
        word = integer(value);
    record(Slot::integerObjectOf, 1, value, 0, word);
    return word;
}
#endif

Oop Vm::doFailed() {
    record(Slot::failed, 0, 0, 0, failed_);
    return failed_;
}

Oop Vm::doSuccess(Oop flag) {
    record(Slot::success, 1, flag, 0, 0);
    // The flag can only be cleared here: a later success(1) does not restore it, and it stays so
    // until callOnStack starts the next call.
    if (!flag) failed_ = true;
    return 0;
}

}  // namespace qtp
