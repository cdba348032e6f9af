// Plays a cloned application in the process tests. It writes what it was
// started with to the file named by FAKE_APP_REPORT (through a temporary file
// and a rename, so a reader never sees half of it), then behaves as
// FAKE_APP_MODE says:
//   sleep     (default) waits until it is killed
//   exit      ends at once
//   children  starts a child that waits in its process group and a child
//             that moves to a session of its own and starts a grandchild
//             there, then waits
//   orphan    leaves a process in its process group that is no descendant
//             (its parent ended at once) and that ignores SIGTERM, then waits
//             (the left process logs "left N", see below)
//   handover  plays a single-instance program: it listens on a socket of a
//             Qt-sized name under TMPDIR and waits; when another instance
//             already listens there, it tells that one and ends at once. A
//             socket path too long to bind ends it with status 3, as such
//             programs do at start
//   threads   starts worker threads and fills a large heap, so that once
//             killed its last thread takes a while to exit, then waits
// With FAKE_APP_LOG naming a file, the program appends "start N" (its pid)
// to it once it is ready to be stopped, and each of its processes appends
// "term N" when asked to end (SIGTERM); it then ends, unless FAKE_APP_ON_TERM
// is "ignore", or "leave": the program then ignores SIGTERM and, at the
// first, leaves a process in its process group that is no descendant (its
// parent ends at once), ignores SIGTERM too and appends "left N". Many
// processes may share one log: each line is one append.
// Report lines: "pid N", "sid N", "cwd PATH", "arg TEXT" per argument (the
// program name first), "env NAME=VALUE" per variable, "fd N TARGET" per open
// descriptor, "child N" per started process, "socket PATH" and then
// "listening" or "handed over" in handover mode. Backslashes and line feeds in a
// text are written as \\ and \n.

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string escaped(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '\\') out += "\\\\";
        else if (*c == '\n') out += "\\n";
        else out += *c;
    }
    return out;
}

const char* log_path = nullptr;
bool ignores_term = false;
bool leaves_on_term = false;
volatile sig_atomic_t asked_to_end = 0;

// "<word> <pid>\n" in one write, from a signal handler too: nothing here
// allocates or takes a lock.
void log_line(const char* word) {
    if (!log_path) return;
    char line[64];
    std::size_t at = 0;
    for (const char* c = word; *c && at < 40; ++c) line[at++] = *c;
    line[at++] = ' ';
    char digits[16];
    std::size_t count = 0;
    for (auto pid = static_cast<unsigned long>(getpid()); count == 0 || pid != 0; pid /= 10)
        digits[count++] = static_cast<char>('0' + pid % 10);
    while (count > 0) line[at++] = digits[--count];
    line[at++] = '\n';
    const int log = open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) return;
    (void)!write(log, line, at);
    close(log);
}

void on_term(int) {
    const int saved = errno;
    log_line("term");
    if (!ignores_term) _exit(0);
    asked_to_end = 1;
    errno = saved;
}

void install_term_handler() {
    struct sigaction action {};
    action.sa_handler = on_term;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}

// Before any child is started, so that every process of the program logs.
void handle_term() {
    log_path = std::getenv("FAKE_APP_LOG");
    const char* on_term_variable = std::getenv("FAKE_APP_ON_TERM");
    leaves_on_term = on_term_variable && std::strcmp(on_term_variable, "leave") == 0;
    ignores_term = leaves_on_term || (on_term_variable && std::strcmp(on_term_variable, "ignore") == 0);
    if (log_path || ignores_term) install_term_handler();
}

std::vector<pid_t> leave_orphan();

[[noreturn]] void wait_forever() {
    for (;;) {
        pause();
        if (asked_to_end && leaves_on_term) {
            leaves_on_term = false;
            (void)leave_orphan();
        }
    }
}

std::vector<pid_t> start_children() {
    std::vector<pid_t> started;
    const pid_t stays = fork();
    if (stays == 0) wait_forever();
    started.push_back(stays);

    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return started;
    const pid_t leaves = fork();
    if (leaves == 0) {
        close(pipe_ends[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) wait_forever();
        (void)!write(pipe_ends[1], &grandchild, sizeof grandchild);
        close(pipe_ends[1]);
        wait_forever();
    }
    close(pipe_ends[1]);
    started.push_back(leaves);
    pid_t grandchild = 0;
    if (read(pipe_ends[0], &grandchild, sizeof grandchild) == static_cast<ssize_t>(sizeof grandchild))
        started.push_back(grandchild);
    close(pipe_ends[0]);
    return started;
}

// A process left in our process group by a child that ends at once, so that
// it is no descendant of ours. It ignores SIGTERM.
std::vector<pid_t> leave_orphan() {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    const pid_t middle = fork();
    if (middle == 0) {
        close(pipe_ends[0]);
        const pid_t orphan = fork();
        if (orphan == 0) {
            close(pipe_ends[1]);
            ignores_term = true;
            leaves_on_term = false;
            install_term_handler();
            log_line("left");
            wait_forever();
        }
        (void)!write(pipe_ends[1], &orphan, sizeof orphan);
        _exit(0);
    }
    close(pipe_ends[1]);
    pid_t orphan = 0;
    const bool told = read(pipe_ends[0], &orphan, sizeof orphan) == static_cast<ssize_t>(sizeof orphan);
    close(pipe_ends[0]);
    (void)!waitpid(middle, nullptr, 0);
    return told ? std::vector<pid_t>{orphan} : std::vector<pid_t>{};
}

// The kind of name Qt's local server makes under the temporary folder.
std::string instance_socket_path() {
    const char* temp = std::getenv("TMPDIR");
    return std::string(temp ? temp : "/tmp") +
           "/8e2a1c5b7d9f4e3a6b0c2d4f6a8e1b3c-{3f2504e0-4f89-41d3-9a0c-0305e82c3301}";
}

sockaddr_un socket_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// True when another instance took the hand-over; false when this one now
// listens. Ends the program when the socket cannot be made.
bool hand_over_or_listen(int& listener, std::string& outcome) {
    const std::string path = instance_socket_path();
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        outcome = "socket path too long";
        return false;
    }
    const sockaddr_un address = socket_address(path);
    const int client = socket(AF_UNIX, SOCK_STREAM, 0);
    if (client >= 0 && connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        (void)!send(client, "open", 4, MSG_NOSIGNAL);  // the first may have closed already
        close(client);
        outcome = "handed over";
        return true;
    }
    if (client >= 0) close(client);
    unlink(path.c_str());
    listener = socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 8) != 0) {
        outcome = std::string("cannot listen: ") + std::strerror(errno);
        listener = -1;
        return false;
    }
    outcome = "listening";
    return false;
}

[[noreturn]] void serve_hand_overs(int listener) {
    for (;;) {
        const int other = accept(listener, nullptr, nullptr);
        if (other >= 0) close(other);
    }
}

void* busy_thread(void*) {
    for (;;) pause();
}

// Threads beside the main one and a heap of touched pages: freeing the
// pages falls to the last thread that exits, after the main thread already
// shows the ended state.
void start_threads() {
    for (int i = 0; i < 16; ++i) {
        pthread_t thread;
        pthread_create(&thread, nullptr, busy_thread, nullptr);
    }
    constexpr std::size_t heap_size = std::size_t{256} << 20;
    char* heap = static_cast<char*>(std::malloc(heap_size));
    if (heap)
        for (std::size_t at = 0; at < heap_size; at += 4096) heap[at] = 1;
}

std::string report(int argc, char** argv, const std::vector<pid_t>& children) {
    std::string out;
    out += "pid " + std::to_string(getpid()) + "\n";
    out += "sid " + std::to_string(getsid(0)) + "\n";
    char here[PATH_MAX];
    out += std::string("cwd ") + (getcwd(here, sizeof here) ? escaped(here) : std::string("?")) + "\n";
    for (int i = 0; i < argc; ++i) out += "arg " + escaped(argv[i]) + "\n";
    for (char** entry = environ; *entry; ++entry) out += "env " + escaped(*entry) + "\n";
    if (DIR* descriptors = opendir("/proc/self/fd")) {
        const int own = dirfd(descriptors);
        while (const dirent* item = readdir(descriptors)) {
            if (item->d_name[0] == '.') continue;
            const int number = std::atoi(item->d_name);
            if (number == own) continue;
            char target[PATH_MAX] = {};
            const std::string link = std::string("/proc/self/fd/") + item->d_name;
            const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
            out += "fd " + std::to_string(number) + " " + (length > 0 ? escaped(target) : std::string("?")) + "\n";
        }
        closedir(descriptors);
    }
    for (pid_t child : children) out += "child " + std::to_string(child) + "\n";
    return out;
}

void write_report(const char* path, const std::string& content) {
    const std::string temporary = std::string(path) + ".part";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) return;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    std::rename(temporary.c_str(), path);
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode_variable = std::getenv("FAKE_APP_MODE");
    const std::string mode = mode_variable ? mode_variable : "sleep";
    handle_term();
    const std::vector<pid_t> children = mode == "children" ? start_children()
                                        : mode == "orphan" ? leave_orphan()
                                                           : std::vector<pid_t>{};
    if (mode == "threads") start_threads();
    std::string content = report(argc, argv, children);
    int listener = -1;
    bool handed_over = false;
    if (mode == "handover") {
        std::string outcome;
        handed_over = hand_over_or_listen(listener, outcome);
        content += "socket " + escaped(instance_socket_path().c_str()) + "\n" + outcome + "\n";
    }
    if (const char* path = std::getenv("FAKE_APP_REPORT")) write_report(path, content);
    log_line("start");
    if (mode == "exit" || handed_over) return 0;
    if (mode == "handover") {
        if (listener < 0) return 3;
        serve_hand_overs(listener);
    }
    wait_forever();
}
