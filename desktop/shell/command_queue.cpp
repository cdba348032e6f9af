#include "desktop/shell/command_queue.h"

namespace mirrovane::shell {

struct CommandQueue::Outbox {
    struct Delivery {
        Answer answer;
        std::string text;
    };

    std::mutex mutex;
    std::deque<Delivery> deliveries;
    // Set on the window's thread when the queue goes; the posted calls run
    // there too, so they see it.
    bool closed = false;

    // Returns whether a call to deliver_all must be posted: only the first of
    // a batch needs one.
    bool add(Delivery delivery) {
        const std::lock_guard lock(mutex);
        deliveries.push_back(std::move(delivery));
        return deliveries.size() == 1;
    }

    void deliver_all() {
        for (;;) {
            Delivery delivery;
            {
                const std::lock_guard lock(mutex);
                if (closed || deliveries.empty()) {
                    deliveries.clear();
                    return;
                }
                delivery = std::move(deliveries.front());
                deliveries.pop_front();
            }
            delivery.answer(std::move(delivery.text));
        }
    }
};

CommandQueue::CommandQueue(Post post) : post_(std::move(post)), outbox_(std::make_shared<Outbox>()) {
    worker_ = std::thread([this] { run_jobs(); });
}

CommandQueue::~CommandQueue() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    worker_.join();
    const std::lock_guard lock(outbox_->mutex);
    outbox_->closed = true;
    outbox_->deliveries.clear();
}

void CommandQueue::submit(Work work, Answer answer) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(Job{std::move(work), std::move(answer)});
    }
    wake_.notify_one();
}

void CommandQueue::run_jobs() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::string text;
        try {
            text = job.work();
        } catch (...) {
            // Nothing may end the worker; the answer's reader takes an empty
            // text as a command that gave no answer.
            text.clear();
        }
        if (!job.answer) continue;
        if (outbox_->add(Outbox::Delivery{std::move(job.answer), std::move(text)})) {
            post_([outbox = outbox_] { outbox->deliver_all(); });
        }
    }
}

}  // namespace mirrovane::shell
