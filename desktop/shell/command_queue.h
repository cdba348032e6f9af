#pragma once
// The one worker that runs the application's commands, so the window keeps
// painting (and the page shows its busy state) while one works. Commands run
// one at a time, in the order they were handed in, the tray's stop-all
// among them; each answer goes back to the thread that owns the window
// through `post`, and the answers arrive there in the same order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace mirrovane::shell {

class CommandQueue {
public:
    using Work = std::function<std::string()>;
    // Called with the work's result on the window's thread; may be empty.
    using Answer = std::function<void(std::string)>;
    // Hands a call to the window's thread (e.g. an idle callback of its
    // event loop). It is called from the worker and must not run the call
    // in place.
    using Post = std::function<void(std::function<void()>)>;

    explicit CommandQueue(Post post);
    // Waits for the work already handed in, the running command first, so a
    // command the person asked for is never cut off; answers that would land
    // after this are dropped.
    ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    void submit(Work work, Answer answer);

private:
    struct Job {
        Work work;
        Answer answer;
    };
    // Answers waiting for the window's thread, oldest first; one posted call
    // delivers all that have gathered. Shared with the posted calls, which
    // may run after the queue has gone.
    struct Outbox;

    void run_jobs();

    Post post_;
    std::shared_ptr<Outbox> outbox_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool closing_ = false;
    std::thread worker_;
};

}  // namespace mirrovane::shell
