#pragma once
// A thread of the program's own with a stack of a chosen size, started and
// waited for at once: the desktop start-up builds its configuration this way
// so that the work gets a generous stack whatever the system's default is.

#include <cstddef>
#include <functional>
#include <string_view>

#include "core/result.h"

namespace mirrovane::platform {

struct ThreadError {
    enum class Kind {
        NotCreated,       // the system refused the thread; `os_code` says why
        EndedAbnormally,  // the work ended by an exception instead of returning
    };
    Kind kind = Kind::NotCreated;
    int os_code = 0;
};

// Runs `work` on a new thread with `stack_bytes` of stack, named `name` (cut
// to the 15 bytes the system keeps), and returns once it has ended.
Expected<void, ThreadError> run_on_new_thread(std::size_t stack_bytes, std::string_view name,
                                              const std::function<void()>& work);

// How many processors this process may run on (its affinity), at least 1.
std::size_t usable_processor_count();

// Runs `work(worker)` for worker 0 .. worker_count-1 at once: worker 0 on the
// calling thread, the others on threads of their own; returns when all have
// ended. A thread the system refuses leaves its worker number to the calling
// thread once worker 0 is done, so every worker runs even then. An
// exception the work throws reaches the caller once every worker has ended.
// Sharing out the tasks is the caller's (an atomic counter suits). One
// worker runs on the calling thread alone, with no thread made.
void run_workers(std::size_t worker_count, const std::function<void(std::size_t worker)>& work);

}  // namespace mirrovane::platform
