#pragma once
// The page's open and save dialogs as native file choosers (the desktop
// portal when the session offers one, GTK's own chooser otherwise). A dialog
// replies asynchronously, so the window and the page's status polls go on
// while it is open.
//
// Open dialogs start in the person's home folder; the save dialog (the
// export) in their documents folder (XDG_DOCUMENTS_DIR) when it exists,
// else the home, unless the page proposes an absolute path.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "desktop/shell/dialog_options.h"

namespace mirrovane::shell {

enum class FileDialogKind { Open, Save };

// Shows the dialog over `parent` and calls `done` once with the answer
// envelope: the chosen path as text (invalid UTF-8 replaced by U+FFFD), or
// null after a cancel.
void show_file_dialog(GtkWindow* parent, FileDialogKind kind, const DialogOptions& options,
                      std::function<void(std::string envelope)> done);

}  // namespace mirrovane::shell
