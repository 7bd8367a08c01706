// The module's primitives as a caller sees them: each one's name and its
// arguments in the order Smalltalk passes them, with the kind of object each
// must be. Argument i of n lies at stack depth n - 1 - i; the receiver lies
// below them all and is never read. Made from plugin/primitives.json through
// the header the build writes from it, so that the tests, the fuzz target
// and the renderer all read the one list.
#ifndef QTP_MODEL_PRIMITIVES_H
#define QTP_MODEL_PRIMITIVES_H

#include <cstddef>

#include "export_table.h"

namespace qtp::model {

enum class ArgKind {
    Integer,  // a tagged SmallInteger
    Pixels,  // a word object: pixel words
    Heights,  // a word or byte object: 32-bit floats
};

// The primitives by their short names, in the list's order.
#define QTP_PRIMITIVE_KEY(key, name, argc, arguments) key,
#define QTP_NO_ARGUMENT(name, kind)
enum class Primitive { QTP_PRIMITIVES(QTP_PRIMITIVE_KEY, QTP_NO_ARGUMENT) };
#undef QTP_PRIMITIVE_KEY
#undef QTP_NO_ARGUMENT

struct Argument {
    const char *name;
    ArgKind kind;
};

struct Signature {
    Primitive primitive;
    const char *name;  // the export
    const char *shortName;  // for test names
    size_t argc;
    Argument args[QTP_MOST_ARGUMENTS];
};

#define QTP_ARGUMENT(name, kind) {#name, ArgKind::kind},
#define QTP_SIGNATURE(key, name, argc, arguments) {Primitive::key, #name, #key, argc, {arguments}},
constexpr Signature kSignatures[] = {QTP_PRIMITIVES(QTP_SIGNATURE, QTP_ARGUMENT)};
#undef QTP_ARGUMENT
#undef QTP_SIGNATURE
constexpr int kPrimitives = static_cast<int>(sizeof kSignatures / sizeof kSignatures[0]);

constexpr const Signature &signature(Primitive p) { return kSignatures[static_cast<int>(p)]; }

}  // namespace qtp::model

#endif
