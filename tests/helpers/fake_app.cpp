// Plays a cloned application in the process tests. It writes what it was
// started with to the file named by FAKE_APP_REPORT (through a temporary file
// and a rename, so a reader never sees half of it), then behaves as
// FAKE_APP_MODE says:
//   sleep     (default) waits until it is killed
//   exit      ends at once
//   children  starts a child that waits in its process group and a child
//             that moves to a session of its own and starts a grandchild
//             there, then waits
// Report lines: "pid N", "sid N", "cwd PATH", "arg TEXT" per argument (the
// program name first), "env NAME=VALUE" per variable, "fd N TARGET" per open
// descriptor, "child N" per started process. Backslashes and line feeds in a
// text are written as \\ and \n.

#include <dirent.h>
#include <unistd.h>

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

[[noreturn]] void wait_forever() {
    for (;;) pause();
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
    const std::vector<pid_t> children = mode == "children" ? start_children() : std::vector<pid_t>{};
    if (const char* path = std::getenv("FAKE_APP_REPORT")) write_report(path, report(argc, argv, children));
    if (mode == "exit") return 0;
    wait_forever();
}
