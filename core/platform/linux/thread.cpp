// Linux backend: a POSIX thread with an explicit stack size.

#include <pthread.h>

#include <string>

#include "core/platform/thread.h"

namespace mirrovane::platform {

namespace {

// Linux keeps at most 15 bytes of a thread's name.
constexpr std::size_t thread_name_limit = 15;

struct ThreadStart {
    const std::function<void()>* work = nullptr;
    std::string name;
    bool ended_abnormally = false;
};

void* thread_main(void* argument) {
    auto* start = static_cast<ThreadStart*>(argument);
    pthread_setname_np(pthread_self(), start->name.c_str());
    try {
        (*start->work)();
    } catch (...) {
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
    int code = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (code == 0) code = pthread_create(&thread, &attributes, thread_main, &start);
    pthread_attr_destroy(&attributes);
    if (code != 0) return unexpected(ThreadError{ThreadError::Kind::NotCreated, code});

    pthread_join(thread, nullptr);
    if (start.ended_abnormally) return unexpected(ThreadError{ThreadError::Kind::EndedAbnormally, 0});
    return {};
}

}  // namespace mirrovane::platform
