#pragma once
// The seam between the mirrovane executable and the mirrovane-shell module it
// loads for the desktop. The executable keeps the one copy of the core and
// the commands and hands the module a table of what the window needs from
// them; the module holds GTK, WebKit, the page and the tray. Plain C types
// only, and no exception ever crosses.

#include <stddef.h>
#include <stdint.h>

extern "C" {

// Bumped whenever a structure or an entry point below changes.
#define MIRROVANE_SHELL_INTERFACE_VERSION 2u

// UTF-8 bytes with their length; not NUL-terminated.
struct MirrovaneShellText {
    const char* data;
    size_t size;
};

// The module calls `dispatch` and `stop_all_clones` from one worker thread of
// its own, never two calls at once, and never from the GTK main thread.
struct MirrovaneShellHost {
    uint32_t interface_version;
    void* context;
    // Runs the application command `name` with its JSON argument text and
    // returns the compact envelope {"ok":true,"value":...} or
    // {"ok":false,"error":"..."}. The answer is released with release_text.
    MirrovaneShellText (*dispatch)(void* context, MirrovaneShellText name, MirrovaneShellText arguments_json);
    void (*release_text)(void* context, MirrovaneShellText text);
    // Stops every stored clone in stored order (the tray's stop-all item).
    void (*stop_all_clones)(void* context);
    // The private runtime folder, where the tray's icon file may go; empty
    // when there is none to use.
    MirrovaneShellText runtime_folder;
};

// The application context, built by the module on the configuration thread.
struct MirrovaneShellContext;

struct MirrovaneShellFailure {
    char text[1024];
};

// An environment variable's name and value, NUL-terminated, owned by the module.
struct MirrovaneShellVariable {
    const char* name;
    const char* value;
};

// Called first, on the main thread, before any other thread of the program
// starts: GTK and WebKit take some choices from the process environment only,
// and changing it is safe only then. Returns how many variables the window's
// own processes need for as long as the program runs (the web processes
// inherit them) and fills in up to `capacity` of them; the executable sets
// them and keeps them out of what the programs it starts inherit.
typedef size_t (*MirrovaneShellPrepareProcess)(MirrovaneShellVariable* variables, size_t capacity);
// Builds the context, or null when building it failed.
typedef MirrovaneShellContext* (*MirrovaneShellBuildContext)(void);
// Opens the main window and runs the event loop. Takes the context. Returns
// the exit code once the application has ended, or -1 with `failure` filled
// when the application could not be built.
typedef int (*MirrovaneShellRun)(const MirrovaneShellHost* host, MirrovaneShellContext* context,
                                 MirrovaneShellFailure* failure);

}  // extern "C"

namespace mirrovane::shell {

inline constexpr const char* module_file_name = "mirrovane-shell.so";
inline constexpr const char* prepare_process_symbol = "mirrovane_shell_prepare_process";
inline constexpr const char* build_context_symbol = "mirrovane_shell_build_context";
inline constexpr const char* run_symbol = "mirrovane_shell_run";

}  // namespace mirrovane::shell
