// The interpreter proxy: the VM's table of function pointers, as handed to
// setInterpreter. This is the module's only view of the host's stack, objects
// and success flag.
//
// Binary interface, of the VM the build is for:
//   - every value that crosses the table (object references, tagged integers,
//     depths, counts, flags, versions) is a signed integer as wide as a
//     pointer, sqInt: 32 bits in a 32-bit VM, 64 in a 64-bit one; only
//     firstIndexableField answers a native address;
//   - the table is an array of native function pointers, slot k at index k;
//   - calls use the platform's default C calling convention.
//
// The layout follows the VM's external-plugin interface, major version 1.
// Slots are positional: an entry must never move. The module calls twelve of
// them in a 32-bit VM, and thirteen in a 64-bit one, where a SmallInteger's
// tagging is the VM's to do (integerObjectOf, slot 50); the rest are
// placeholders that keep those at their indexes.
#ifndef QTP_INTERPRETER_PROXY_H
#define QTP_INTERPRETER_PROXY_H

#include <stddef.h>
#include <stdint.h>

#if UINTPTR_MAX > 0xFFFFFFFFu
#define QTP_WIDE_INTERFACE 1
typedef intptr_t sqInt;
#else
#define QTP_WIDE_INTERFACE 0
typedef int32_t sqInt;
#endif

typedef void (*ProxySlot)(void);  // a slot the module never calls

typedef struct InterpreterProxy {
    sqInt (*minorVersion)(void);  //  0
    sqInt (*majorVersion)(void);  //  1
    sqInt (*pop)(sqInt count);  //  2
    sqInt (*popthenPush)(sqInt count, sqInt value);  //  3
    ProxySlot slot4, slot5, slot6, slot7, slot8;  //  4-8
    sqInt (*stackIntegerValue)(sqInt depth);  //  9
    ProxySlot slot10;  // 10
    sqInt (*stackValue)(sqInt depth);  // 11
    ProxySlot slot12, slot13, slot14, slot15, slot16, slot17, slot18, slot19, slot20, slot21;  // 12-21
    void *(*firstIndexableField)(sqInt oop);  // 22
    ProxySlot slot23, slot24, slot25, slot26, slot27, slot28, slot29, slot30, slot31;  // 23-31
    sqInt (*stSizeOf)(sqInt oop);  // 32
    ProxySlot slot33, slot34, slot35, slot36, slot37, slot38, slot39, slot40, slot41, slot42, slot43;  // 33-43
    sqInt (*isWords)(sqInt oop);  // 44
    sqInt (*isWordsOrBytes)(sqInt oop);  // 45
    ProxySlot slot46, slot47, slot48, slot49;  // 46-49
#if QTP_WIDE_INTERFACE
    sqInt (*integerObjectOf)(sqInt value);  // 50
#else
    ProxySlot slot50;  // 50
#endif
    ProxySlot slot51, slot52, slot53, slot54, slot55, slot56, slot57, slot58, slot59, slot60, slot61, slot62, slot63,
        slot64, slot65, slot66, slot67, slot68, slot69, slot70, slot71, slot72, slot73, slot74, slot75;  // 51-75
    sqInt (*failed)(void);  // 76
    ProxySlot slot77, slot78, slot79, slot80, slot81, slot82;  // 77-82
    sqInt (*success)(sqInt flag);  // 83
} InterpreterProxy;

#define QTP_PROXY_SLOT(member) (offsetof(InterpreterProxy, member) / sizeof(void *))
static_assert(sizeof(ProxySlot) == sizeof(void *), "slots are native pointers");
static_assert(QTP_PROXY_SLOT(stackIntegerValue) == 9, "slot 9");
static_assert(QTP_PROXY_SLOT(stackValue) == 11, "slot 11");
static_assert(QTP_PROXY_SLOT(firstIndexableField) == 22, "slot 22");
static_assert(QTP_PROXY_SLOT(stSizeOf) == 32, "slot 32");
static_assert(QTP_PROXY_SLOT(isWords) == 44, "slot 44");
static_assert(QTP_PROXY_SLOT(isWordsOrBytes) == 45, "slot 45");
#if QTP_WIDE_INTERFACE
static_assert(QTP_PROXY_SLOT(integerObjectOf) == 50, "slot 50");
#endif
static_assert(QTP_PROXY_SLOT(failed) == 76, "slot 76");
static_assert(QTP_PROXY_SLOT(success) == 83, "slot 83");
static_assert(sizeof(InterpreterProxy) == 84 * sizeof(void *), "slots 0-83");

// The module's one global: the proxy last handed to setInterpreter.
extern const InterpreterProxy *interpreterProxy;

// Named wrappers: the primitives reach the table only through these.
inline sqInt minorVersion(void) { return interpreterProxy->minorVersion(); }
inline sqInt majorVersion(void) { return interpreterProxy->majorVersion(); }
inline void pop(sqInt count) { interpreterProxy->pop(count); }
inline void popthenPush(sqInt count, sqInt value) { interpreterProxy->popthenPush(count, value); }
inline sqInt stackIntegerValue(sqInt depth) { return interpreterProxy->stackIntegerValue(depth); }
inline sqInt stackValue(sqInt depth) { return interpreterProxy->stackValue(depth); }
inline void *firstIndexableField(sqInt oop) { return interpreterProxy->firstIndexableField(oop); }
inline sqInt stSizeOf(sqInt oop) { return interpreterProxy->stSizeOf(oop); }
inline sqInt isWords(sqInt oop) { return interpreterProxy->isWords(oop); }
inline sqInt isWordsOrBytes(sqInt oop) { return interpreterProxy->isWordsOrBytes(oop); }
inline sqInt failed(void) { return interpreterProxy->failed(); }
inline void success(sqInt flag) { interpreterProxy->success(flag); }
#if QTP_WIDE_INTERFACE
inline sqInt integerObjectOf(sqInt value) { return interpreterProxy->integerObjectOf(value); }
#endif

// The integer argument at `depth` as the effects compute with it. In the
// 64-bit interface a SmallInteger outside signed 32 bits fails the call as a
// non-integer does: the flag is cleared, the answer (0) is not used, and the
// fetches and checks that follow go on.
inline int32_t integerArgument(sqInt depth) {
    const sqInt value = stackIntegerValue(depth);
#if QTP_WIDE_INTERFACE
    if (value < INT32_MIN || value > INT32_MAX) {
        success(0);
        return 0;
    }
#endif
    return static_cast<int32_t>(value);
}

// An object's element count as the effects compute with it. In the 64-bit
// interface a count above 2^31 - 1 fails the call the same way; no memory of
// the object is touched, since the call ends at its next failed().
inline int32_t elementCount(sqInt oop) {
    const sqInt count = stSizeOf(oop);
#if QTP_WIDE_INTERFACE
    if (count > INT32_MAX) {
        success(0);
        return 0;
    }
#endif
    return static_cast<int32_t>(count);
}

#endif
