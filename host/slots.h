// The proxy slots the host serves, each written once: its index in the table,
// its name, and whether a primitive may call it once its success flag is
// clear (the checks after a failed one go on; taking an element address or
// touching the stack does not). The host builds its table, its operation
// names and that check from this list alone. It is kept apart from the
// module's proxy struct on purpose: a slot moved there shows as a call of
// the wrong or an unlisted slot here.
#ifndef QTP_HOST_SLOTS_H
#define QTP_HOST_SLOTS_H

#include <cstdint>

// Which VM interface the host plays: the 64-bit one where pointers are 64
// bits wide (every stack entry, reference and count a 64-bit value, slot 50
// served), else the 32-bit one. A module is loaded into a process of its own
// word size, so the host's build decides.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define QTP_HOST_WIDE 1
#define QTP_HOST_WIDE_SLOTS(X) X(50, integerObjectOf, false)
#else
#define QTP_HOST_WIDE 0
#define QTP_HOST_WIDE_SLOTS(X)
#endif

namespace qtp {

constexpr bool kWideInterface = QTP_HOST_WIDE != 0;

//       index  name                 may run while the flag is clear
#define QTP_HOST_SLOTS(X)             \
    X(0, minorVersion, true)          \
    X(1, majorVersion, true)          \
    X(2, pop, false)                  \
    X(3, popthenPush, false)          \
    X(9, stackIntegerValue, true)     \
    X(11, stackValue, true)           \
    X(22, firstIndexableField, false) \
    X(32, stSizeOf, true)             \
    X(44, isWords, true)              \
    X(45, isWordsOrBytes, true)       \
    QTP_HOST_WIDE_SLOTS(X)            \
    X(76, failed, true)               \
    X(83, success, true)

constexpr int kProxySlots = 84;

enum class Slot : int {
#define QTP_SLOT_ENUM(index, name, whileFailed) name = index,
    QTP_HOST_SLOTS(QTP_SLOT_ENUM)
#undef QTP_SLOT_ENUM
};

struct SlotInfo {
    int index;
    const char *name;
    bool whileFailed;
};

constexpr SlotInfo kSlotTable[] = {
#define QTP_SLOT_INFO(index, name, whileFailed) {index, #name, whileFailed},
    QTP_HOST_SLOTS(QTP_SLOT_INFO)
#undef QTP_SLOT_INFO
};

// The entry for a slot index, or nullptr for a slot the host does not serve.
constexpr const SlotInfo *slotInfo(int index) {
    for (const SlotInfo &s : kSlotTable)
        if (s.index == index) return &s;
    return nullptr;
}

}  // namespace qtp

#endif
