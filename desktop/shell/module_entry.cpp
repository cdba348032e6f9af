// The entry points the executable looks up after loading this module.

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "desktop/shell/app_context.h"
#include "desktop/shell/main_window.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/shell_interface.h"

namespace {

using mirrovane::shell::AppContext;

// A null `failure` drops the text. snprintf cuts a longer text to the 1023 bytes that fit before
// the NUL, and the "%s" format keeps percent signs in the text from being read as directives.
void fail(MirrovaneShellFailure* failure, const std::string& text) {
    if (failure) std::snprintf(failure->text, sizeof failure->text, "%s", text.c_str());
}

// An empty variable counts as unset: WAYLAND_DISPLAY=wayland-0 with an empty DISPLAY gives "cannot
// open the display (WAYLAND_DISPLAY=wayland-0)".
std::string display_failure_text() {
    const char* display = g_getenv("DISPLAY");
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    std::string text = "cannot open the display";
    if (wayland && *wayland) text += std::string(" (WAYLAND_DISPLAY=") + wayland + ")";
    if (display && *display) text += std::string(" (DISPLAY=") + display + ")";
    if ((!display || !*display) && (!wayland || !*wayland)) text += " (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return text;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) size_t mirrovane_shell_prepare_process(MirrovaneShellVariable* variables,
                                                                              size_t capacity) {
    try {
        const bool software_only = !mirrovane::shell::has_gpu_render_node(mirrovane::shell::gpu_device_folder);
        if (software_only) mirrovane::shell::refuse_egl_vendors_to_this_process();
        const auto choices = mirrovane::shell::lasting_environment_choices(software_only);
        for (size_t index = 0; index < choices.size() && index < capacity; ++index) {
            variables[index] = MirrovaneShellVariable{choices[index].name, choices[index].value};
        }
        return choices.size();
    } catch (...) {
        return 0;
    }
}

// Ownership leaves through the opaque pointer and is taken back by mirrovane_shell_run. An
// exception becomes null, since none may cross the C boundary.
__attribute__((visibility("default"))) MirrovaneShellContext* mirrovane_shell_build_context() {
    try {
        auto context = mirrovane::shell::build_app_context(mirrovane::assets::embedded_asset_table());
        return reinterpret_cast<MirrovaneShellContext*>(context.release());
    } catch (...) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) int mirrovane_shell_run(const MirrovaneShellHost* host,
                                                               MirrovaneShellContext* context,
                                                               MirrovaneShellFailure* failure) {
    std::unique_ptr<AppContext> owned(reinterpret_cast<AppContext*>(context));
    try {
        if (!host || host->interface_version != MIRROVANE_SHELL_INTERFACE_VERSION) {
            fail(failure, "the shell module does not match this program (interface version)");
            return -1;
        }
        if (!owned) {
            fail(failure, "no application context");
            return -1;
        }
        g_set_prgname("mirrovane");
        g_set_application_name("Mirrovane");
        if (!gtk_init_check(nullptr, nullptr)) {
            fail(failure, display_failure_text());
            return -1;
        }
        mirrovane::shell::Shell shell(*host, std::move(owned));
        return shell.run();
    } catch (const std::exception& error) {
        fail(failure, error.what());
        return -1;
    } catch (...) {
        fail(failure, "unknown failure");
        return -1;
    }
}

}  // extern "C"
