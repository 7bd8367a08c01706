// The random state's storage, compiled into this test as it is into the
// module: one state per thread, 1 on a thread that has never drawn, and the
// storage taken safely by threads that all draw for the first time at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model.h"
#include "random/random.h"

namespace qtp::test {
namespace {

// Run on threads of their own: the test process's first draws happen here,
// so that on Windows the TLS slot is taken by racing threads.
TEST(RandomStorage, ThreadsStartingTogetherEachDrawTheirOwnSequenceFromOne) {
    constexpr int kThreads = 8, kDraws = 2000;
    std::atomic<int> ready{0};
    std::vector<std::vector<int32_t>> drawn(kThreads);
    std::vector<uint32_t> startedAt(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            startedAt[t] = readRandomState();
            for (int i = 0; i < kDraws; ++i) drawn[t].push_back(nextRandom());
        });
    }
    for (std::thread &th : threads) th.join();
    model::Random model;
    std::vector<int32_t> want;
    for (int i = 0; i < kDraws; ++i) want.push_back(model.next());
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(1u, startedAt[t]) << "thread " << t;
        EXPECT_EQ(want, drawn[t]) << "thread " << t;
    }
}

// Every 32-bit state is kept as written, 0 and 1 included, and is the
// writing thread's alone.
TEST(RandomStorage, KeepsEveryStateForTheWritingThreadOnly) {
    for (uint32_t state : {0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        std::thread([state] {
            writeRandomState(state);
            EXPECT_EQ(state, readRandomState());
            uint32_t other = 0;
            std::thread([&other] { other = readRandomState(); }).join();
            EXPECT_EQ(1u, other);
            model::Random model;
            model.state = state;
            EXPECT_EQ(model.next(), nextRandom());
            EXPECT_EQ(model.state, readRandomState());
        }).join();
    }
}

}  // namespace
}  // namespace qtp::test
