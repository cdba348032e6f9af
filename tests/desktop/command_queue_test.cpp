// The shell's command worker: one command at a time, in arrival order, off
// the window's thread, the answers back on the window's thread in the same
// order; at its end it runs what was handed in and drops the late answers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/shell/command_queue.h"

namespace mirrovane::shell {
namespace {

using namespace std::chrono_literals;

// Stands in for the window's event loop: posted calls wait here until the
// test's own thread runs them.
class EventLoop {
public:
    CommandQueue::Post poster() {
        return [this](std::function<void()> call) {
            const std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        };
    }
    // Runs the posted calls until `done` holds (or a generous time is up).
    bool run_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            run_posted();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    void run_posted() {
        std::vector<std::function<void()>> calls;
        {
            const std::lock_guard lock(mutex_);
            calls.swap(calls_);
        }
        for (auto& call : calls) call();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> calls_;
};

TEST(CommandQueue, RunsOneCommandAtATimeInArrivalOrderAndAnswersOnTheWindowsThread) {
    EventLoop loop;
    const std::thread::id window_thread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<int> started;
    std::set<std::thread::id> worker_threads;
    std::atomic<int> running{0};
    std::atomic<int> most_running{0};
    std::vector<std::string> answers;
    bool answered_elsewhere = false;
    {
        CommandQueue queue(loop.poster());
        constexpr int count = 40;
        for (int index = 0; index < count; ++index) {
            queue.submit(
                [&, index] {
                    const int now = ++running;
                    int most = most_running.load();
                    while (now > most && !most_running.compare_exchange_weak(most, now)) {
                    }
                    {
                        const std::lock_guard lock(mutex);
                        started.push_back(index);
                        worker_threads.insert(std::this_thread::get_id());
                    }
                    // Some commands take a while; the next must still wait.
                    if (index % 8 == 0) std::this_thread::sleep_for(5ms);
                    --running;
                    return "answer " + std::to_string(index);
                },
                [&](std::string text) {
                    answered_elsewhere |= std::this_thread::get_id() != window_thread;
                    answers.push_back(std::move(text));
                });
        }
        ASSERT_TRUE(loop.run_until([&] { return answers.size() == count; }));

        std::vector<int> order(count);
        std::vector<std::string> expected_answers;
        for (int index = 0; index < count; ++index) {
            order[index] = index;
            expected_answers.push_back("answer " + std::to_string(index));
        }
        const std::lock_guard lock(mutex);
        EXPECT_EQ(started, order);
        EXPECT_EQ(answers, expected_answers);
    }
    EXPECT_EQ(most_running.load(), 1);
    ASSERT_EQ(worker_threads.size(), 1u);
    EXPECT_NE(*worker_threads.begin(), window_thread);
    EXPECT_FALSE(answered_elsewhere);
}

TEST(CommandQueue, AFailingCommandAnswersEmptyAndTheNextStillRuns) {
    EventLoop loop;
    CommandQueue queue(loop.poster());
    std::vector<std::string> answers;
    queue.submit([]() -> std::string { throw std::runtime_error("broken"); },
                 [&](std::string text) { answers.push_back(text); });
    queue.submit([] { return std::string("next"); }, [&](std::string text) { answers.push_back(text); });
    ASSERT_TRUE(loop.run_until([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"", "next"}));
}

TEST(CommandQueue, AtItsEndRunsWhatWasHandedInAndDropsTheAnswers) {
    EventLoop loop;
    std::atomic<int> ran{0};
    bool answered = false;
    {
        CommandQueue queue(loop.poster());
        queue.submit(
            [&] {
                std::this_thread::sleep_for(50ms);
                ++ran;
                return std::string("slow");
            },
            [&](std::string) { answered = true; });
        // A command without an answer, as the tray's stop-all.
        queue.submit(
            [&] {
                ++ran;
                return std::string();
            },
            {});
        queue.submit(
            [&] {
                ++ran;
                return std::string("last");
            },
            [&](std::string) { answered = true; });
    }
    EXPECT_EQ(ran.load(), 3);
    loop.run_posted();
    EXPECT_FALSE(answered) << "no answer reaches a window that has gone";
}

}  // namespace
}  // namespace mirrovane::shell
