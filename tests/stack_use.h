// How much stack a call takes: the call runs on a thread of its own with a
// small stack, painted with a pattern before it starts, and the deepest word
// that no longer holds the pattern afterwards is the high-water mark. Shared
// by the tests of the primitives and of the kernels.
#ifndef QTP_TESTS_STACK_USE_H
#define QTP_TESTS_STACK_USE_H

#include <cstddef>
#include <functional>
#include <string>

namespace qtp::test {

// A primitive may take at most this much of its caller's stack, so that a
// thread of kSmallStack has room for the VM's own frames too.
constexpr size_t kStackBound = 32 * 1024;
constexpr size_t kSmallStack = 64 * 1024;

struct StackUse {
    // Bytes from the frame that calls fn down to the deepest word written.
    size_t deepest;
    // How deep the painting reaches below that frame: a call that wrote even
    // the deepest painted word took at least this much, maybe more.
    size_t painted;
    bool exhausted() const { return deepest >= painted; }
};

// Runs fn on a new thread whose whole stack is stackBytes long (pthread
// attributes on Linux, CreateThread's reservation on Windows) and answers
// how deep below its caller fn went.
StackUse stackUseOf(size_t stackBytes, const std::function<void()> &fn);

// Runs the call on a thread of kSmallStack and checks that it stays within
// kStackBound, naming `what` if not. Instrumented frames are larger and the
// sanitizers' runtimes run on the same stack, so a sanitized build gives the
// thread 256 KB and checks twice the bound, which still catches a frame that
// grows without limit; frames that AddressSanitizer moves to its fake
// stacks (detect_stack_use_after_return) are not counted there at all.
// Prints the figure either way.
void expectStackWithinBound(const std::string &what, const std::function<void()> &call);

}  // namespace qtp::test

#endif
