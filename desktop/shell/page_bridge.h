#pragma once
// The shell's side of the page's bridge: the one script message channel with
// replies, and the bridge script injected at document start into the top
// frame of the application's own pages. Each message is answered with its
// envelope: refused, answered by the shell (dialogs, other plugin commands),
// or handed to the host's dispatch, synchronously on the event-loop thread.

#include <webkit2/webkit2.h>

#include <functional>

#include "desktop/shell/host_link.h"

namespace mirrovane::shell {

class MainWindow;

class PageBridge {
public:
    explicit PageBridge(const HostLink& host);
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
    const MainWindow* window_ = nullptr;
    WebKitUserContentManager* content_manager_ = nullptr;
    gulong handler_ = 0;
};

}  // namespace mirrovane::shell
