#pragma once
// The shell's side of the page's bridge: the one script message channel with
// replies, and the bridge script injected at document start into the top
// frame of the application's own pages. Each message is answered with its
// envelope: refused or answered by the shell on the event-loop thread
// (dialogs, other plugin commands), or handed to the host's dispatch through
// the command queue, whose worker runs it while the window goes on painting.

#include <webkit2/webkit2.h>

#include <memory>

#include "desktop/shell/command_queue.h"
#include "desktop/shell/host_link.h"

namespace mirrovane::shell {

class MainWindow;

class PageBridge {
public:
    PageBridge(const HostLink& host, CommandQueue& commands);
    ~PageBridge();
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    WebKitUserContentManager* content_manager() const { return content_manager_; }
    // The window whose page may call; set once it exists.
    void attach(const MainWindow* window) { window_ = window; }

private:
    static gboolean received(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
    void answer(JSCValue* message, WebKitScriptMessageReply* reply);

    const HostLink& host_;
    CommandQueue& commands_;
    const MainWindow* window_ = nullptr;
    // Answers that come back after the bridge has gone find this expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    WebKitUserContentManager* content_manager_ = nullptr;
    gulong handler_ = 0;
};

}  // namespace mirrovane::shell
