// Linux backend: detached starts through posix_spawn, held starts through a
// fork of our own, and /proc for process identity, memory and descendants.

#include "core/platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/platform/files.h"
#include "core/platform/linux/owned_descriptor.h"

// Starts programs detached from this one, and inspects, collects and kills processes by id. A
// start checks the request, resolves the program, builds the argument and environment arrays and
// hands them to posix_spawn with the setup from configure. The child stays ours to collect, so a
// caller that lives on should pass its id to reap_child. Snapshots add a process's start, in clock
// ticks since boot, to the boot time, which boot_clock caches under a mutex for all threads. The
// killing functions refuse ids that kill would take for a wider target.
extern char** environ;

namespace mirrovane::platform {

namespace fs = std::filesystem;

namespace {

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Cuts at the first NUL, so that a message shows what the system would have read: a, b, NUL, c
// gives "ab". Text without a NUL comes back whole.
std::string before_nul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// Everything that would be cut short or misread at the system boundary is
// refused, so the program never starts with other arguments than asked for.
std::optional<IoError> refuse_request(const DetachedProcessRequest& request) {
    if (holds_nul(request.program))
        return IoError::with_text("program holds a NUL byte: " + before_nul(request.program));
    for (const std::string& argument : request.arguments)
        if (holds_nul(argument)) return IoError::with_text("argument holds a NUL byte: " + before_nul(argument));
    for (const EnvironmentSetting& setting : request.environment) {
        if (setting.name.empty()) return IoError::with_text("environment name is empty");
        if (holds_nul(setting.name) || holds_nul(setting.value))
            return IoError::with_text("environment entry holds a NUL byte: " + before_nul(setting.name));
        if (setting.name.find('=') != std::string::npos)
            return IoError::with_text("environment name holds \"=\": " + setting.name);
    }
    if (request.working_folder) {
        if (auto refused = refuse_unusable_path(*request.working_folder)) return refused;
    }
    return std::nullopt;
}

std::optional<fs::path> current_folder() {
    std::error_code error;
    fs::path here = fs::current_path(error);
    if (error) return std::nullopt;
    return here;
}

// A directory can pass the X_OK check too, so the file must also be a regular one. stat follows
// symbolic links, so a link to a program counts.
bool is_executable_file(const fs::path& candidate) {
    struct stat status {};
    return ::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
}

std::string search_path() {
    if (auto path = environment_variable("PATH")) return *path;
    // POSIX's default search path when PATH is unset.
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    // confstr's size counts the closing NUL, which is dropped below so that it does not end up
    // inside the last folder's name.
    std::string fallback(size, '\0');
    if (size > 0) ::confstr(_CS_PATH, fallback.data(), size);
    if (!fallback.empty() && fallback.back() == '\0') fallback.pop_back();
    return fallback.empty() ? std::string("/bin:/usr/bin") : fallback;
}

struct OwnVariable {
    std::string name;
    std::optional<std::string> before;
};

// Written only before the program's first other thread, read after it.
std::vector<OwnVariable>& own_variables() {
    static std::vector<OwnVariable> variables;
    return variables;
}

bool is_own_variable(std::string_view entry) {
    return std::any_of(own_variables().begin(), own_variables().end(), [&](const OwnVariable& own) {
        return entry.size() > own.name.size() && entry.starts_with(own.name) && entry[own.name.size()] == '=';
    });
}

// The inherited environment, as it was before this process's own variables,
// with the settings applied in order.
std::vector<std::string> environment_block(const std::vector<EnvironmentSetting>& settings) {
    std::vector<std::string> block;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!is_own_variable(*entry)) block.emplace_back(*entry);
    }
    for (const OwnVariable& own : own_variables()) {
        if (own.before) block.push_back(own.name + "=" + *own.before);
    }
    for (const EnvironmentSetting& setting : settings) {
        const std::string prefix = setting.name + "=";
        std::erase_if(block, [&](const std::string& entry) { return entry.starts_with(prefix); });
        block.push_back(prefix + setting.value);
    }
    return block;
}

// Builds the null-terminated array that posix_spawn expects. The pointers lead into texts, so
// those strings must neither change nor go away while the list is in use.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// The program's argument list (its name first) and environment block as
// the system takes them, with the texts they point into.
struct ProgramTexts {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> argument_list;
    std::vector<char*> environment_list;

    explicit ProgramTexts(const DetachedProcessRequest& request) : environment(environment_block(request.environment)) {
        arguments.reserve(request.arguments.size() + 1);
        arguments.push_back(request.program);
        arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
        argument_list = pointers(arguments);
        environment_list = pointers(environment);
    }
    ProgramTexts(const ProgramTexts&) = delete;
    ProgramTexts& operator=(const ProgramTexts&) = delete;
};

bool is_folder(const fs::path& folder) {
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// posix_spawn's attribute and file-action objects, destroyed with the scope.
struct SpawnSetup {
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A session of its own (so it outlives us and can be ended as a group),
// default signal handling and an empty mask whatever ours are, the null
// device on 0-2 and nothing else of ours open.
int configure(SpawnSetup& setup, const std::optional<fs::path>& working_folder) {
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigfillset(&defaults);
    // The action of these two signals cannot be changed, so they are left out of the set to be
    // reset.
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    int result = 0;
    auto step = [&](int outcome) {
        if (result == 0) result = outcome;
    };
    // The flags make the values set below take effect. POSIX_SPAWN_SETSID also makes the child's
    // pid its session and group id, which kill_process_group can then take.
    step(posix_spawnattr_setflags(&setup.attributes,
                                  POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    step(posix_spawnattr_setsigmask(&setup.attributes, &empty));
    step(posix_spawnattr_setsigdefault(&setup.attributes, &defaults));
    // File actions run in the child in the order they are added: descriptor 1 must be open on the
    // null device before it is copied to 2.
    step(posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0));
    step(posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0));
    step(posix_spawn_file_actions_adddup2(&setup.actions, 1, 2));
    step(posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3));
    // A path that is not an existing folder is skipped and is not an error: the child then starts
    // in our current folder.
    if (working_folder && is_folder(*working_folder))
        step(posix_spawn_file_actions_addchdir_np(&setup.actions, working_folder->c_str()));
    return result;
}

// ---- held starts ----

// What the held child needs, made before the fork: after it, the child of a
// program with other threads may only make system calls, since another
// thread may have held the allocator's lock at the fork.
struct HeldChildPlan {
    const char* executable = nullptr;
    char* const* arguments = nullptr;
    char* const* environment = nullptr;
    const char* working_folder = nullptr;  // nothing: the caller's
    int highest_descriptor = 0;            // for a kernel without close_range
};

// The channel between the starter and the held child: the starter sends one
// byte to let the child go, and anything else, or the end of the channel,
// ends a waiting child. The child sends the system's error when it cannot
// set itself up or run the program, then ends; once the program runs, the
// channel closes unread (the child's end is closed on exec). The child sets
// itself up while the starter records it, so nothing is waited for before
// the go-ahead.
constexpr char go_ahead = 'g';
// The descriptor the channel has in the child until the program runs.
constexpr int child_channel = 3;
// As posix_spawn's child ends when it cannot run the program.
constexpr int held_child_failed = 127;

[[noreturn]] void fail_held_child(int channel, int error) {
    ::send(channel, &error, sizeof error, MSG_NOSIGNAL);
    ::_exit(held_child_failed);
}

// The null device at `target`; false when it cannot be opened there.
bool open_null_at(int target, int flags) {
    const int opened = ::open("/dev/null", flags | O_CLOEXEC);
    if (opened < 0) return false;
    if (opened == target) return ::fcntl(target, F_SETFD, 0) == 0;
    const bool placed = ::dup2(opened, target) == target;
    ::close(opened);
    return placed;
}

void close_from(int first, int highest) {
    if (::close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
    for (int descriptor = first; descriptor <= highest; ++descriptor) ::close(descriptor);
}

// The held child, as posix_spawn sets its child up in start_detached_process
// (a session of its own, default signal handling and an empty mask, the null
// device on 0-2, nothing else of ours open), then waiting for the go-ahead
// before it enters the working folder and runs the program. Every signal is
// blocked from the fork until the handlers are reset, so none of ours runs here.
[[noreturn]] void run_held_child(const HeldChildPlan& plan, int parent_end, int channel) {
    // The parent's end open here would keep the channel from ever closing.
    ::close(parent_end);
    if (::setsid() < 0) fail_held_child(channel, errno);
    for (int number = 1; number < NSIG; ++number) {
        if (number == SIGKILL || number == SIGSTOP) continue;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(number, &action, nullptr);  // the C library's own signals refuse; they stay as they are
    }
    // Out of the way of 0-2 before they are set, then at 3 above them.
    if (channel < child_channel) {
        const int moved = ::fcntl(channel, F_DUPFD_CLOEXEC, child_channel);
        if (moved < 0) ::_exit(held_child_failed);
        ::close(channel);
        channel = moved;
    }
    if (!open_null_at(0, O_RDONLY) || !open_null_at(1, O_WRONLY) || ::dup2(1, 2) != 2) fail_held_child(channel, errno);
    if (channel != child_channel) {
        if (::dup3(channel, child_channel, O_CLOEXEC) != child_channel) fail_held_child(channel, errno);
        channel = child_channel;
    }
    close_from(child_channel + 1, plan.highest_descriptor);
    sigset_t empty;
    ::sigemptyset(&empty);
    // The child of a fork has this one thread.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);

    char received = 0;
    ssize_t got = 0;
    do {
        got = ::recv(channel, &received, 1, 0);
    } while (got < 0 && errno == EINTR);
    if (got != 1 || received != go_ahead) ::_exit(held_child_failed);

    if (plan.working_folder && ::chdir(plan.working_folder) != 0) fail_held_child(channel, errno);
    ::execve(plan.executable, plan.arguments, plan.environment);
    fail_held_child(channel, errno);
}

// ---- /proc ----

struct BootClock {
    std::int64_t boot_seconds = 0;
    long ticks_per_second = 100;
};

std::optional<BootClock> read_boot_clock() {
    auto stat = read_whole_file("/proc/stat");
    if (!stat) return std::nullopt;
    const std::string_view text(*stat);
    // The leading newline ties the match to the start of a line; with "btime " it makes up the 7
    // characters skipped below.
    const auto at = text.find("\nbtime ");
    if (at == std::string_view::npos) return std::nullopt;
    std::int64_t seconds = 0;
    const char* begin = text.data() + at + 7;
    if (std::from_chars(begin, text.data() + text.size(), seconds).ec != std::errc()) return std::nullopt;
    BootClock clock;
    clock.boot_seconds = seconds;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // Otherwise the default of 100 stands, so parse_stat never divides by zero.
    if (ticks > 0) clock.ticks_per_second = ticks;
    return clock;
}

// The kernel builds /proc/stat afresh for every read, with a line per CPU:
// a launch that looks at its earlier process and then at its new one reads
// it once. The boot time moves only when the clock is stepped, so a value a
// moment old is as good as a new one; older ones are read again.
std::optional<BootClock> boot_clock() {
    static std::mutex mutex;
    static std::optional<BootClock> last;
    static std::chrono::steady_clock::time_point read_at;
    constexpr auto fresh_for = std::chrono::milliseconds(500);
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(mutex);
    // A failed read leaves last empty, so the failure is not kept for 500 milliseconds; the next
    // call reads again.
    if (last && now - read_at < fresh_for) return last;
    last = read_boot_clock();
    read_at = now;
    return last;
}

// Parses the leading digits and ignores what follows them. Empty text and a value too large for
// Number give false.
template <class Number>
bool read_number(std::string_view text, Number& out) {
    return !text.empty() && std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc();
}

// /proc/<pid>/stat: "pid (comm) state ppid pgrp session ... starttime ...";
// the command name may hold spaces and parentheses, so fields are counted
// from the last ")".
std::optional<ProcessSnapshot> parse_stat(std::uint32_t pid, std::string_view text, const BootClock& clock) {
    const auto close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> fields;
    std::size_t at = close + 1;
    while (at < text.size() && fields.size() < 20) {
        while (at < text.size() && text[at] == ' ') ++at;
        const std::size_t end = text.find(' ', at);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > at) fields.push_back(text.substr(at, stop - at));
        at = stop;
    }
    // fields[0] is the state (field 3 of the file), fields[19] the start time (field 22).
    if (fields.size() < 20 || fields[0].empty()) return std::nullopt;
    ProcessSnapshot snapshot;
    snapshot.pid = pid;
    snapshot.state = fields[0].front();
    std::uint64_t start_ticks = 0;
    if (!read_number(fields[1], snapshot.parent) || !read_number(fields[2], snapshot.group) ||
        !read_number(fields[3], snapshot.session) || !read_number(fields[19], start_ticks))
        return std::nullopt;
    snapshot.start_ticks = start_ticks;
    const auto ticks = static_cast<std::uint64_t>(clock.ticks_per_second);
    snapshot.started.seconds = clock.boot_seconds + static_cast<std::int64_t>(start_ticks / ticks);
    snapshot.started.nanoseconds = static_cast<std::uint32_t>((start_ticks % ticks) * 1'000'000'000ULL / ticks);
    return snapshot;
}

// Null also when the process has ended in the meantime, as its folder in /proc is then gone.
std::optional<ProcessSnapshot> read_snapshot(std::uint32_t pid, const BootClock& clock) {
    auto stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return std::nullopt;
    return parse_stat(pid, *stat, clock);
}

std::uint32_t highest_pid() {
    // The kernel's own ceiling (PID_MAX_LIMIT) when the setting cannot be read.
    std::uint32_t highest = 4194304;
    if (auto text = read_whole_file("/proc/sys/kernel/pid_max")) {
        std::uint32_t value = 0;
        std::string_view digits(*text);
        while (!digits.empty() && (digits.back() == '\n' || digits.back() == ' ')) digits.remove_suffix(1);
        if (read_number(digits, value) && value > 1) highest = value;
    }
    return highest;
}

// Ids that may be signalled: never 0 (our own group), 1 (init), negative as
// a pid_t (a group), beyond the kernel's range, or ourselves.
bool may_signal(std::uint32_t id) {
    // Staying within pid_t keeps the callers' casts from turning negative. Whether the id is our
    // own is left to the callers, since a process and a group are compared with different ids.
    return id > 1 && id <= static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max()) && id <= highest_pid();
}

}  // namespace

// Only a bare name is searched for and checked. A path with a slash is returned unchecked, so a
// missing file shows up as posix_spawn's error. Relative paths are taken from our current folder,
// not from the request's working folder.
Expected<fs::path, IoError> resolve_program(std::string_view program) {
    if (program.empty()) return unexpected(IoError::from_os(ENOENT));
    if (holds_nul(program)) return unexpected(IoError::with_text("program holds a NUL byte: " + before_nul(program)));
    const fs::path given{std::string(program)};
    if (given.is_absolute()) return given;
    const auto here = current_folder();
    if (program.find('/') != std::string_view::npos) {
        if (!here) return unexpected(IoError::from_os(errno));
        return (*here / given).lexically_normal();
    }
    const std::string path = search_path();
    std::size_t start = 0;
    // Walks the entries between the colons: "/a::/b" gives "/a", an empty entry and "/b", and a
    // trailing colon gives an empty entry last.
    for (;;) {
        const std::size_t end = path.find(':', start);
        const std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry of PATH means the current folder.
        fs::path candidate = (folder.empty() ? fs::path(".") : fs::path(folder)) / given;
        // Made absolute because the child may change its folder before it runs the program.
        if (candidate.is_relative() && here) candidate = *here / candidate;
        if (is_executable_file(candidate)) return candidate.lexically_normal();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return unexpected(IoError::from_os(ENOENT));
}

void set_variable_for_this_process_only(const std::string& name, const std::string& value) {
    const bool known = std::any_of(own_variables().begin(), own_variables().end(),
                                   [&](const OwnVariable& own) { return own.name == name; });
    if (!known) own_variables().push_back({name, environment_variable(name.c_str())});
    // Only called while the program is still one thread (see the header).
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    ::setenv(name.c_str(), value.c_str(), 1);
}

Expected<std::uint32_t, IoError> start_detached_process(const DetachedProcessRequest& request) {
    if (auto refused = refuse_request(request)) return unexpected(*refused);
    TRY_ASSIGN(fs::path executable, resolve_program(request.program));
    const ProgramTexts texts(request);

    SpawnSetup setup;
    if (const int failed = configure(setup, request.working_folder); failed != 0)
        return unexpected(IoError::from_os(failed));
    pid_t child = 0;
    const int failed = ::posix_spawn(&child, executable.c_str(), &setup.actions, &setup.attributes,
                                     texts.argument_list.data(), texts.environment_list.data());
    if (failed != 0) return unexpected(IoError::from_os(failed));
    return static_cast<std::uint32_t>(child);
}

namespace {

// What the held child says after the go-ahead (see go_ahead): 0 once the
// program runs, else the system's error; ESRCH when it ended cut short.
int read_child_error(int channel) {
    int number = 0;
    std::size_t filled = 0;
    while (filled < sizeof number) {
        const ssize_t got = ::recv(channel, reinterpret_cast<char*>(&number) + filled, sizeof number - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return filled == 0 ? 0 : ESRCH;
        filled += static_cast<std::size_t>(got);
    }
    return number;
}

}  // namespace

Expected<HeldProcess, IoError> start_held_process(const DetachedProcessRequest& request) {
    if (auto refused = refuse_request(request)) return unexpected(*refused);
    TRY_ASSIGN(const fs::path executable, resolve_program(request.program));
    const ProgramTexts texts(request);
    HeldChildPlan plan;
    plan.executable = executable.c_str();
    plan.arguments = texts.argument_list.data();
    plan.environment = texts.environment_list.data();
    if (request.working_folder && is_folder(*request.working_folder))
        plan.working_folder = request.working_folder->c_str();
    const long open_limit = ::sysconf(_SC_OPEN_MAX);
    plan.highest_descriptor = open_limit > 0 && open_limit < INT_MAX ? static_cast<int>(open_limit) : 65536;

    // A socket pair, not a pipe: the go-ahead sent to a child that has ended
    // then fails instead of raising SIGPIPE here.
    std::array<int, 2> ends{-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0)
        return unexpected(IoError::from_os(errno));
    linux_backend::OwnedDescriptor ours(ends[0]);
    linux_backend::OwnedDescriptor theirs(ends[1]);

    sigset_t all;
    sigfillset(&all);
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t child = ::_Fork();
    if (child == 0) run_held_child(plan, ours.get(), theirs.get());
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (child < 0) return unexpected(IoError::from_os(fork_error));
    // Only the child's copy of its end may be open, so that the channel ends
    // when the child does.
    theirs = linux_backend::OwnedDescriptor();
    return HeldProcess(static_cast<std::uint32_t>(child), ours.release());
}

HeldProcess::HeldProcess(HeldProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), channel_(std::exchange(other.channel_, no_native_handle)) {}

HeldProcess& HeldProcess::operator=(HeldProcess&& other) noexcept {
    if (this != &other) {
        end_unreleased();
        pid_ = std::exchange(other.pid_, 0);
        channel_ = std::exchange(other.channel_, no_native_handle);
    }
    return *this;
}

HeldProcess::~HeldProcess() { end_unreleased(); }

// A held child ends as soon as its channel closes; it only waits in a read,
// so the bounded wait for it is a formality.
void HeldProcess::end_unreleased() noexcept {
    if (channel_ == no_native_handle) return;
    linux_backend::close_quietly(static_cast<int>(std::exchange(channel_, no_native_handle)));
    (void)reap_child(pid_, std::chrono::milliseconds(1000));
}

Expected<void, IoError> HeldProcess::release() {
    if (channel_ == no_native_handle) return unexpected(IoError::with_text("the process was already let go"));
    const linux_backend::OwnedDescriptor channel(static_cast<int>(std::exchange(channel_, no_native_handle)));
    ssize_t sent = 0;
    do {
        sent = ::send(channel.get(), &go_ahead, 1, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // A child that could not set itself up has ended with its reason sent.
    int failed = read_child_error(channel.get());
    if (failed == 0 && sent != 1) failed = ESRCH;
    if (failed == 0) return {};
    (void)reap_child(pid_, std::chrono::milliseconds(1000));
    return unexpected(IoError::from_os(failed));
}

std::optional<ProcessSnapshot> process_snapshot(std::uint32_t pid) {
    if (pid == 0) return std::nullopt;
    const auto clock = boot_clock();
    if (!clock) return std::nullopt;
    return read_snapshot(pid, *clock);
}

std::vector<ProcessSnapshot> all_processes() {
    std::vector<ProcessSnapshot> processes;
    const auto clock = boot_clock();
    if (!clock) return processes;
    DIR* proc = ::opendir("/proc");
    if (!proc) return processes;
    // The stream is this call's own, and readdir is safe on a stream no other
    // thread reads.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    while (const dirent* item = ::readdir(proc)) {
        std::uint32_t pid = 0;
        const std::string_view name(item->d_name);
        const auto parsed = std::from_chars(name.data(), name.data() + name.size(), pid);
        // Only names made up entirely of digits are processes: "self" fails to parse, and "12ab"
        // stops before its end.
        if (parsed.ec != std::errc() || parsed.ptr != name.data() + name.size() || pid == 0) continue;
        if (auto snapshot = read_snapshot(pid, *clock)) processes.push_back(*snapshot);
    }
    ::closedir(proc);
    return processes;
}

std::optional<ProcessSnapshot> this_process() { return process_snapshot(static_cast<std::uint32_t>(::getpid())); }

bool process_group_exists(std::uint32_t group) {
    // 0 would name our own group and -1 every process; an id beyond the
    // kernel's range names no group, so its setting need not be read.
    if (group <= 1 || group > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
    // Signal 0 is checked and never sent; a group whose members belong to
    // another user exists all the same.
    return ::kill(-static_cast<pid_t>(group), 0) == 0 || errno == EPERM;
}

std::optional<std::uint64_t> resident_memory_bytes(std::uint32_t pid) {
    if (pid == 0) return std::nullopt;
    auto status = read_whole_file("/proc/" + std::to_string(pid) + "/status");
    if (!status) return std::nullopt;
    const std::string_view text(*status);
    const auto at = text.find("\nVmRSS:");
    // Kernel threads have no VmRSS line, so they give null and not zero.
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t begin = at + 7;
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    std::size_t end = begin;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    std::uint64_t kibibytes = 0;
    if (!read_number(text.substr(begin, end - begin), kibibytes)) return std::nullopt;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    // The file counts in units of 1024 bytes, so 2048 becomes 2,097,152; a product too large for
    // 64 bits is capped and does not wrap round.
    return kibibytes > largest / 1024 ? largest : kibibytes * 1024;
}

// Polls without blocking, so that the wait can be bounded. With within at 0 nothing sleeps: a
// child that still runs is reported at once. StillRunning leaves it uncollected, to be asked for
// again.
Reaping reap_child(std::uint32_t pid, std::chrono::milliseconds within) {
    // 0 and negative values would wait for whole groups of children.
    if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return Reaping::NotOurChild;
    const auto deadline = std::chrono::steady_clock::now() + within;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        int status = 0;
        const pid_t collected = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        if (collected == static_cast<pid_t>(pid)) return Reaping::Reaped;
        if (collected < 0 && errno == EINTR) continue;
        // Typically ECHILD: the process is not our child, or it was collected before.
        if (collected < 0) return Reaping::NotOurChild;
        if (std::chrono::steady_clock::now() >= deadline) return Reaping::StillRunning;
        std::this_thread::sleep_for(pause);
        // The pause doubles from 200 microseconds, through 400 and 800 up to 12,800, and then
        // stays at 20,000. A quick end is noticed early, and a long wait costs little.
        pause = std::min(pause * 2, std::chrono::microseconds(20'000));
    }
}

bool may_signal_process(std::uint32_t pid) { return may_signal(pid) && static_cast<pid_t>(pid) != ::getpid(); }

namespace {

int signal_number(StopSignal signal) { return signal == StopSignal::Ask ? SIGTERM : SIGKILL; }

}  // namespace

bool signal_process(std::uint32_t pid, StopSignal signal) {
    if (!may_signal(pid) || static_cast<pid_t>(pid) == ::getpid()) return false;
    return ::kill(static_cast<pid_t>(pid), signal_number(signal)) == 0;
}

bool signal_process_group(std::uint32_t group, StopSignal signal) {
    if (!may_signal(group) || static_cast<pid_t>(group) == ::getpgrp()) return false;
    return ::kill(-static_cast<pid_t>(group), signal_number(signal)) == 0;
}

}  // namespace mirrovane::platform
