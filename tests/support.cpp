/*
 * Gives tests one shared plugin, VMs bound to it and throwaway threads.
 */
#include "support.h"

#include <thread>

namespace qtp::test {

const LoadedModule &plugin() { return LoadedModule::shared(); }

void onFreshThread(const std::function<void()> &fn) {
    std::thread t(fn);
    // Joining before return lets fn capture the caller's locals by reference.
    t.join();
}

BoundVm::BoundVm() { EXPECT_EQ(1, bind(plugin())) << "the plugin refused a version 1.1 proxy"; }

}  // namespace qtp::test
