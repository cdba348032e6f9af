// Workers of one task set: each worker number runs once, side by side on
// threads of their own, and a failure in one reaches the caller after all
// have ended. Work beside the caller: it runs at once with the caller's own,
// and its end (or its failure) is what the wait returns on.

#include "core/platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace mirrovane::platform {
namespace {

TEST(Workers, EachNumberRunsOnceAndTheyRunSideBySide) {
    EXPECT_GE(usable_processor_count(), 1u);
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{9}}) {
        SCOPED_TRACE(count);
        std::mutex mutex;
        std::vector<int> runs(count, 0);
        std::set<pthread_t> threads;
        std::atomic<std::size_t> waiting{0};
        run_workers(count, [&](std::size_t worker) {
            {
                const std::lock_guard lock(mutex);
                ++runs[worker];
                threads.insert(pthread_self());
            }
            // Every worker waits until all have started: only workers that
            // run at once get past this.
            ++waiting;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (waiting < count && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        });
        EXPECT_EQ(runs, std::vector<int>(count, 1));
        EXPECT_EQ(threads.size(), count);
        if (count == 1) {
            EXPECT_EQ(*threads.begin(), pthread_self()) << "one worker makes no thread";
        }
    }
}

TEST(Workers, AThrowingWorkerReachesTheCallerAfterTheOthersEnded) {
    std::atomic<int> ended{0};
    EXPECT_THROW(run_workers(4,
                             [&](std::size_t worker) {
                                 if (worker == 2) throw std::runtime_error("broken");
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 ++ended;
                             }),
                 std::runtime_error);
    EXPECT_EQ(ended, 3);
}

}  // namespace
}  // namespace mirrovane::platform
