// What every test shares: the plugin loaded once per process, a VM bound to
// it, and checks that a call kept the plugin protocol.
#ifndef QTP_TESTS_SUPPORT_H
#define QTP_TESTS_SUPPORT_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "loaded_module.h"
#include "vm.h"

namespace qtp::test {

// The library under test, loaded the first time it is asked for.
const LoadedModule &plugin();

// Runs fn on a thread of its own: a thread that has never drawn a random
// number from the module, whose sequence therefore starts afresh.
void onFreshThread(const std::function<void()> &fn);

// A VM that has handed its proxy to the plugin and been accepted.
class BoundVm : public Vm {
public:
    BoundVm();
    CallResult call(const char *primitive, Oop receiver, const std::vector<Oop> &arguments) {
        return Vm::call(plugin(), primitive, receiver, arguments);
    }
    Oop receiver() {
        if (!receiver_) receiver_ = pointers(3);
        return receiver_;
    }

private:
    Oop receiver_ = 0;
};

}  // namespace qtp::test

// A call that kept the protocol: no unlisted slot, no guard damage, answer 0.
#define EXPECT_CLEAN(result)                              \
    do {                                                  \
        const ::qtp::CallResult &r_ = (result);           \
        EXPECT_THAT(r_.violations, ::testing::IsEmpty()); \
        EXPECT_EQ(0, r_.returned);                        \
    } while (0)

#endif
