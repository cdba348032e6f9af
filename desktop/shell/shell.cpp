/*
 * Builds the queue, bridge, window and tray, runs the GTK loop and takes the parts down again.
 * Closing the window and the tray's quit action both lead to `request_exit`, which stores the exit
 * code and stops the loop that `run` is in. Calls to the host go through the command queue, which
 * gets `post_to_event_loop` as its way back to the GTK thread.
 */
#include "desktop/shell/shell.h"

#include <cstdio>

namespace mirrovane::shell {

namespace {

// Onto the default main context, where GTK's loop runs; an idle source
// always waits for that loop, even when no thread holds the context.
void post_to_event_loop(std::function<void()> call) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(call)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

Shell::Shell(const MirrovaneShellHost& host, std::unique_ptr<AppContext> context, const ShellOptions& options)
    : host_(host), context_(std::move(context)) {
    // Each part needs the one before it: the bridge takes the queue, and the window takes the
    // bridge's content manager. The bridge learns of the window last, through `attach`.
    commands_ = std::make_unique<CommandQueue>(post_to_event_loop);
    bridge_ = std::make_unique<PageBridge>(host_, *commands_);
    window_ = std::make_unique<MainWindow>(*context_, bridge_->content_manager(), [this] { request_exit(0); });
    bridge_->attach(window_.get());
    set_up_tray(options);
    window_->show_and_focus();
}

Shell::~Shell() {
    // The window goes first, so the person does not look at it while the
    // last command finishes.
    window_.reset();
    // Commands still in the queue use `host_`, a member that outlives this destructor's body.
    commands_.reset();
    bridge_.reset();
    tray_.reset();
}

void Shell::set_up_tray(const ShellOptions& options) {
    auto tray = TrayIcon::create(options.indicator_library, host_.runtime_folder(), *context_,
                                 [this](TrayAction action) { handle_tray_action(action); });
    // `tray_` stays null after a failure, and the application runs on without a tray.
    if (!tray) {
        std::fprintf(stderr, "Mirrovane tray setup warning: %s\n", tray.error().c_str());
        std::fflush(stderr);
        return;
    }
    tray_ = std::move(*tray);
}

int Shell::run() {
    // An exit asked for before the loop starts has no loop to quit, so the loop must not be
    // entered at all.
    if (!exit_requested_) gtk_main();
    return exit_code_;
}

void Shell::request_exit(int exit_code) {
    // The first request wins: after request_exit(3), closing the window asks for 0 but the code
    // stays 3.
    if (exit_requested_) return;
    exit_requested_ = true;
    exit_code_ = exit_code;
    if (gtk_main_level() > 0) gtk_main_quit();
}

void Shell::show_main_window() { window_->show_and_focus(); }

void Shell::handle_tray_action(TrayAction action) {
    switch (action) {
        case TrayAction::ShowMainWindow: show_main_window(); break;
        case TrayAction::StopAllClones:
            // Queued because the host's functions must not be called from the GTK thread. The
            // empty string stands for an answer nobody waits for.
            commands_->submit(
                [this] {
                    host_.stop_all_clones();
                    return std::string();
                },
                {});
            break;
        case TrayAction::Quit: request_exit(0); break;
        case TrayAction::None: break;
    }
}

}  // namespace mirrovane::shell
