// The module's primitives as a caller sees them: each one's name and its
// arguments in the order Smalltalk passes them, with the kind of object each
// must be. Argument i of n lies at stack depth n - 1 - i; the receiver lies
// below them all and is never read. Header only, so that the tests, the fuzz
// target and the renderer can all read the one table.
#ifndef QTP_MODEL_PRIMITIVES_H
#define QTP_MODEL_PRIMITIVES_H

#include <cstddef>

namespace qtp::model {

enum class ArgKind {
    Integer,  // a tagged SmallInteger
    Pixels,  // a word object: pixel words
    Heights,  // a word or byte object: 32-bit floats
};

enum class Primitive { Add, Square, Round, Ripples };
constexpr int kPrimitives = 4;

struct Argument {
    const char *name;
    ArgKind kind;
};

struct Signature {
    Primitive primitive;
    const char *name;  // the export
    const char *shortName;  // for test names
    size_t argc;
    Argument args[6];
};

constexpr Signature kSignatures[kPrimitives] = {
    {Primitive::Add, "primitiveAdd", "Add", 2, {{"a", ArgKind::Integer}, {"b", ArgKind::Integer}}},
    {Primitive::Square,
     "primitivePointillize",
     "Square",
     4,
     {{"srcBits", ArgKind::Pixels},
      {"dstBits", ArgKind::Pixels},
      {"width", ArgKind::Integer},
      {"dotSize", ArgKind::Integer}}},
    {Primitive::Round,
     "primitivePointillize2Params",
     "Round",
     5,
     {{"srcBits", ArgKind::Pixels},
      {"dstBits", ArgKind::Pixels},
      {"width", ArgKind::Integer},
      {"radius", ArgKind::Integer},
      {"spacing", ArgKind::Integer}}},
    {Primitive::Ripples,
     "primitiveWaterRipples1",
     "Ripples",
     6,
     {{"srcBits", ArgKind::Pixels},
      {"dstBits", ArgKind::Pixels},
      {"width", ArgKind::Integer},
      {"maxDrops", ArgKind::Integer},
      {"previousHeights", ArgKind::Heights},
      {"currentHeights", ArgKind::Heights}}},
};

constexpr const Signature &signature(Primitive p) { return kSignatures[static_cast<int>(p)]; }

}  // namespace qtp::model

#endif
