/*
 * Opens a native file chooser and turns the person's answer into an envelope for the page.
 * show_file_dialog sets the chooser up, ties it and the callback together in a PendingDialog, and
 * returns while the dialog is still open. The response signal later runs answered, which reads the
 * path, closes the dialog, calls `done` and releases both. All of this belongs on the thread that
 * runs GTK's main loop.
 */
#include "desktop/shell/file_dialogs.h"

#include "desktop/shell/bridge_protocol.h"

namespace mirrovane::shell {

namespace {

// Allocated by show_file_dialog and deleted by answered. It holds the reference that creating the
// chooser returned: GTK keeps none of its own for a native dialog, unlike for a toplevel window.
struct PendingDialog {
    GtkFileChooserNative* chooser = nullptr;
    std::function<void(std::string)> done;
};

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
    for (const DialogFilter& filter : filters) {
        // A new filter has a floating reference, which the chooser takes over when it is added, so
        // nothing is released here.
        GtkFileFilter* file_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(file_filter, filter.name.c_str());
        for (const std::string& extension : filter.extensions) {
            gtk_file_filter_add_pattern(file_filter, extension_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, file_filter);
    }
}

std::string chosen_path_envelope(GtkFileChooser* chooser) {
    gchar* filename = gtk_file_chooser_get_filename(chooser);
    // There is no name when nothing is selected or the choice has no local path; the page then
    // gets the same null as after a cancel.
    if (!filename) return null_envelope();
    // File names on Linux are plain bytes, while the envelope must be valid UTF-8 to be read as
    // JSON.
    gchar* text = g_utf8_make_valid(filename, -1);
    std::string envelope = text_envelope(text);
    g_free(text);
    g_free(filename);
    return envelope;
}

void answered(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    // The path is read while the chooser still has its selection, so this comes before the
    // destroy. A response other than ACCEPT, closing the dialog included, counts as a cancel.
    const std::string envelope =
        response == GTK_RESPONSE_ACCEPT ? chosen_path_envelope(GTK_FILE_CHOOSER(dialog)) : null_envelope();
    // This takes the dialog off the screen but does not drop the creator's reference; the unref
    // below does.
    gtk_native_dialog_destroy(dialog);
    pending->done(envelope);
    g_object_unref(pending->chooser);
    delete pending;
}

// Without a folder of its own the chooser would open in the program's
// working folder (a source checkout under `make run`). An export proposes
// the person's documents folder when there is one, everything else the home.
std::string start_folder(FileDialogKind kind) {
    if (kind == FileDialogKind::Save) {
        const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
        if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
    }
    const char* home = g_get_home_dir();
    return home && g_file_test(home, G_FILE_TEST_IS_DIR) ? home : std::string();
}

}  // namespace

void show_file_dialog(GtkWindow* parent, FileDialogKind kind, const DialogOptions& options,
                      std::function<void(std::string envelope)> done) {
    // Save is tested first, so `directory` matters only for open dialogs.
    const GtkFileChooserAction action = kind == FileDialogKind::Save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : options.directory          ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                     : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(options.title.c_str(), parent, action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    GtkFileChooser* file_chooser = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_local_only(file_chooser, TRUE);
    add_filters(file_chooser, options.filters);
    const std::string folder = start_folder(kind);
    if (kind == FileDialogKind::Save) {
        gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
        const SaveStart start = save_start(options.default_path);
        // With "/data/out.zip" the dialog starts in "/data"; with "out.zip" start.folder is empty
        // and the folder from start_folder is used. If that is empty too, the choice is left to
        // GTK.
        const std::string& start_in = start.folder.empty() ? folder : start.folder;
        if (!start_in.empty()) gtk_file_chooser_set_current_folder(file_chooser, start_in.c_str());
        if (!start.name.empty()) gtk_file_chooser_set_current_name(file_chooser, start.name.c_str());
    } else if (!folder.empty()) {
        gtk_file_chooser_set_current_folder(file_chooser, folder.c_str());
    }

    // `done` is moved to the heap because the response arrives after this function has returned;
    // `options` is read only before that.
    auto* pending = new PendingDialog{chooser, std::move(done)};
    g_signal_connect(chooser, "response", G_CALLBACK(answered), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace mirrovane::shell
