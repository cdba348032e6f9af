#include "desktop/shell/shell.h"

#include <cstdio>

namespace mirrovane::shell {

Shell::Shell(const MirrovaneShellHost& host, std::unique_ptr<AppContext> context, const ShellOptions& options)
    : host_(host), context_(std::move(context)) {
    bridge_ = std::make_unique<PageBridge>(host_);
    window_ = std::make_unique<MainWindow>(*context_, bridge_->content_manager(), [this] { request_exit(0); });
    bridge_->attach(window_.get());
    set_up_tray(options);
    window_->show_and_focus();
}

Shell::~Shell() {
    window_.reset();
    bridge_.reset();
    tray_.reset();
}

void Shell::set_up_tray(const ShellOptions& options) {
    auto tray = TrayIcon::create(options.indicator_library, host_.runtime_folder(), *context_,
                                 [this](TrayAction action) { handle_tray_action(action); });
    if (!tray) {
        std::fprintf(stderr, "Mirrovane tray setup warning: %s\n", tray.error().c_str());
        std::fflush(stderr);
        return;
    }
    tray_ = std::move(*tray);
}

int Shell::run() {
    if (!exit_requested_) gtk_main();
    return exit_code_;
}

void Shell::request_exit(int exit_code) {
    if (exit_requested_) return;
    exit_requested_ = true;
    exit_code_ = exit_code;
    if (gtk_main_level() > 0) gtk_main_quit();
}

void Shell::show_main_window() { window_->show_and_focus(); }

void Shell::handle_tray_action(TrayAction action) {
    switch (action) {
    case TrayAction::ShowMainWindow:
        show_main_window();
        break;
    case TrayAction::StopAllClones:
        host_.stop_all_clones();
        break;
    case TrayAction::Quit:
        request_exit(0);
        break;
    case TrayAction::None:
        break;
    }
}

}  // namespace mirrovane::shell
