// The real program under Xvfb: it comes up with its window mapped, keeps
// running while its page loads, and ends with exit code 0 when its window is
// closed the way a window manager closes it (WM_DELETE_WINDOW).

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/helpers/temp_home.h"

extern char** environ;

namespace mirrovane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto startup_timeout = 90s;

// Polls `condition` every 20 ms until it holds or the time is up.
template <class Condition>
bool poll_until(Condition condition, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class Program {
public:
    Program(const fs::path& program, const fs::path& error_file) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string path = program.string();
        char* arguments[] = {path.data(), nullptr};
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, arguments, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (running()) kill(pid_, SIGKILL);
        if (pid_ > 0 && !status_) waitpid(pid_, nullptr, 0);
    }

    pid_t pid() const { return pid_; }
    bool running() {
        if (pid_ <= 0 || status_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return !status_;
    }
    // The exit code once it has ended, or nothing while it runs.
    std::optional<int> exit_code() {
        running();
        if (!status_) return std::nullopt;
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Windows of other clients come and go between listing the root's children
// and asking for their properties; Xlib's default handler would end the test
// on the BadWindow such a vanished window gives.
int ignore_vanished_windows(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    std::fprintf(stderr, "X error %d\n", error->error_code);
    std::abort();
}

// The mapped toplevel window whose _NET_WM_PID is `pid`, or 0.
Window window_of(Display* display, pid_t pid) {
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) return 0;
    for (unsigned index = 0; index < count && !found; ++index) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[index], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &remaining, &data) == Success &&
            data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[index], &attributes) && attributes.map_state == IsViewable) {
                found = children[index];
            }
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

std::string window_title(Display* display, Window window) {
    XTextProperty property;
    std::string title;
    if (XGetWMName(display, window, &property) && property.value) {
        title.assign(reinterpret_cast<char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return title;
}

// A process whose parent is `pid` and whose name starts with `prefix`, or 0.
pid_t child_named(pid_t pid, const std::string& prefix) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string stat = testing::read_file(entry.path() / "stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
        const std::string name = stat.substr(open + 1, close - open - 1);
        const pid_t parent = std::atoi(stat.c_str() + close + 4);
        if (parent == pid && name.rfind(prefix, 0) == 0) return std::atoi(entry.path().filename().c_str());
    }
    return 0;
}

bool has_child_named(pid_t pid, const std::string& prefix) { return child_named(pid, prefix) != 0; }

// The environment a process was started with, NAME=VALUE each.
std::vector<std::string> start_environment(pid_t pid) {
    const std::string block = testing::read_file("/proc/" + std::to_string(pid) + "/environ");
    std::vector<std::string> entries;
    for (std::size_t start = 0; start < block.size();) {
        const std::size_t end = std::min(block.find('\0', start), block.size());
        entries.push_back(block.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

bool has_render_node() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    }
    return false;
}

void close_like_a_window_manager(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

TEST(DesktopProgram, ComesUpWithItsWindowAndEndsWithZeroWhenItIsClosed) {
    testing::TempHome home;
    home.environment().set("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display: run under xvfb-run";
    XSetErrorHandler(ignore_vanished_windows);

    const fs::path errors = home.root() / "stderr.txt";
    Program program(MIRROVANE_PATH, errors);
    ASSERT_GT(program.pid(), 0);

    Window window = 0;
    ASSERT_TRUE(poll_until([&] { return (window = window_of(display, program.pid())) != 0 || !program.running(); },
                           startup_timeout));
    ASSERT_NE(window, 0u) << "ended early with " << program.exit_code().value_or(-1) << ": "
                          << testing::read_file(errors);
    EXPECT_EQ(window_title(display, window), "Mirrovane");
    // The page is being loaded by the web view's own process.
    EXPECT_TRUE(poll_until([&] { return has_child_named(program.pid(), "WebKit"); }, startup_timeout));
    EXPECT_TRUE(program.running());
    if (!has_render_node()) {
        // The software paths: the web process inherits the choices made for
        // it at the program's start but not the refused EGL vendors, and the
        // window's own process never loads the EGL driver.
        pid_t web = 0;
        ASSERT_TRUE(
            poll_until([&] { return (web = child_named(program.pid(), "WebKitWebProc")) != 0; }, startup_timeout));
        const std::vector<std::string> inherited = start_environment(web);
        const auto holds = [&](const std::string& entry) {
            return std::find(inherited.begin(), inherited.end(), entry) != inherited.end();
        };
        EXPECT_TRUE(holds("JSC_useDFGJIT=false"));
        EXPECT_TRUE(holds("GDK_GL=disable"));
        EXPECT_FALSE(holds("__EGL_VENDOR_LIBRARY_FILENAMES=/dev/null"));
        const std::string maps = testing::read_file("/proc/" + std::to_string(program.pid()) + "/maps");
        EXPECT_EQ(maps.find("libEGL_mesa"), std::string::npos);
    }
    EXPECT_EQ(window_of(display, program.pid()), window);

    close_like_a_window_manager(display, window);
    ASSERT_TRUE(poll_until([&] { return !program.running(); }, startup_timeout));
    EXPECT_EQ(program.exit_code(), 0);
    const std::string written = testing::read_file(errors);
    EXPECT_EQ(written.find("error while running"), std::string::npos) << written;
    EXPECT_EQ(written.find("tray setup warning"), std::string::npos) << written;
    XCloseDisplay(display);
}

}  // namespace
}  // namespace mirrovane
