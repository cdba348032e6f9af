// Linux backend: a POSIX thread with an explicit stack size.

#include <pthread.h>
#include <sched.h>

#include <exception>
#include <string>
#include <vector>

#include "core/platform/thread.h"

namespace mirrovane::platform {

namespace {

// Linux keeps at most 15 bytes of a thread's name.
constexpr std::size_t thread_name_limit = 15;

// One instance lives on the stack of run_on_new_thread and is shared with the new thread. Both it
// and the function behind work stay valid because the caller joins before returning.
struct ThreadStart {
    const std::function<void()>* work = nullptr;
    std::string name;
    // Written by the new thread and read only after pthread_join, which orders the two accesses,
    // so no atomic is needed.
    bool ended_abnormally = false;
};

void* thread_main(void* argument) {
    auto* start = static_cast<ThreadStart*>(argument);
    pthread_setname_np(pthread_self(), start->name.c_str());
    try {
        (*start->work)();
    } catch (...) {
        // An exception leaving a thread's start function would end the whole process. Only the
        // fact that one was thrown is kept.
        start->ended_abnormally = true;
    }
    return nullptr;
}

}  // namespace

Expected<void, ThreadError> run_on_new_thread(std::size_t stack_bytes, std::string_view name,
                                              const std::function<void()>& work) {
    ThreadStart start;
    start.work = &work;
    start.name = std::string(name.substr(0, thread_name_limit));

    pthread_attr_t attributes;
    if (const int code = pthread_attr_init(&attributes); code != 0) {
        return unexpected(ThreadError{ThreadError::Kind::NotCreated, code});
    }
    // A refused stack size skips pthread_create but still reaches the destroy call below. These
    // functions return their error code instead of setting errno.
    int code = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (code == 0) code = pthread_create(&thread, &attributes, thread_main, &start);
    pthread_attr_destroy(&attributes);
    if (code != 0) return unexpected(ThreadError{ThreadError::Kind::NotCreated, code});

    pthread_join(thread, nullptr);
    if (start.ended_abnormally) return unexpected(ThreadError{ThreadError::Kind::EndedAbnormally, 0});
    return {};
}

// Counts the processors the calling thread may run on, not those installed: a process bound to 2
// of 8 gets 2. The result is at least 1, also on failure.
std::size_t usable_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<std::size_t>(count) : 1;
}

namespace {

struct WorkerStart {
    const std::function<void(std::size_t)>* work = nullptr;
    std::size_t worker = 0;
    std::exception_ptr failure;
};

void run_worker(WorkerStart& start) {
    try {
        (*start.work)(start.worker);
    } catch (...) {
        start.failure = std::current_exception();
    }
}

void* worker_main(void* argument) {
    run_worker(*static_cast<WorkerStart*>(argument));
    return nullptr;
}

}  // namespace

void run_workers(std::size_t worker_count, const std::function<void(std::size_t worker)>& work) {
    if (worker_count == 0) return;
    if (worker_count == 1) return work(0);
    // Sized once and never grown, because the threads hold pointers to its elements.
    std::vector<WorkerStart> starts(worker_count);
    std::vector<pthread_t> threads;
    std::vector<std::size_t> not_started;
    threads.reserve(worker_count);
    for (std::size_t worker = 0; worker < worker_count; ++worker) starts[worker] = WorkerStart{&work, worker, nullptr};
    for (std::size_t worker = 1; worker < worker_count; ++worker) {
        pthread_t thread{};
        if (pthread_create(&thread, nullptr, worker_main, &starts[worker]) == 0) threads.push_back(thread);
        else not_started.push_back(worker);
    }
    run_worker(starts[0]);
    // Workers that got no thread run here one after another, so work must not rely on all workers
    // running at once.
    for (const std::size_t worker : not_started) run_worker(starts[worker]);
    for (const pthread_t thread : threads) pthread_join(thread, nullptr);
    // The failure of the lowest worker number wins and others are dropped. Throwing before the
    // joins would destroy starts under running threads.
    for (const WorkerStart& start : starts)
        if (start.failure) std::rethrow_exception(start.failure);
}

}  // namespace mirrovane::platform
