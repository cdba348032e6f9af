// The desktop application's start. The shell (GTK, WebKit, the page, the
// tray) is a module of its own, loaded from beside the executable (the build
// folder) or from the installed layout's private library folder only here,
// so a headless launch never maps the GUI libraries. The core and the
// commands stay in this executable, and the module reaches them through the
// host table below; its application context is built on a configuration
// thread with an 8 MiB stack.
//
// Every failure before the event loop runs is fatal: one report on standard
// error and exit code 101.

#include "desktop/desktop_start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/json/reader.h"
#include "core/models/core_error.h"
#include "core/models/names.h"
#include "core/platform/entries.h"
#include "core/platform/module.h"
#include "core/platform/platform.h"
#include "core/platform/process.h"
#include "core/platform/runtime_folder.h"
#include "core/platform/thread.h"
#include "core/storage/unfinished_clone.h"
#include "desktop/commands/dispatch.h"
#include "desktop/commands/stop_all.h"
#include "desktop/shell/shell_interface.h"

namespace mirrovane {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t configuration_stack_bytes = std::size_t{8} * 1024 * 1024;
constexpr int fatal_exit_code = 101;
constexpr std::string_view application_failure = "error while running Mirrovane desktop application: ";

int fatal(const std::string& report) {
    std::fprintf(stderr, "%s\n", report.c_str());
    std::fflush(stderr);
    return fatal_exit_code;
}

struct ShellModule {
    MirrovaneShellPrepareProcess prepare_process = nullptr;
    MirrovaneShellBuildContext build_context = nullptr;
    MirrovaneShellRun run = nullptr;
};

// Beside the executable in the build folder; installed, the executable sits in
// bin/ and the module in lib/mirrovane/ of the same prefix. A module beside
// the executable wins, so a build folder never picks up an installed copy.
fs::path shell_module_path(const fs::path& executable_folder) {
    fs::path beside = executable_folder / shell::module_file_name;
    if (platform::exists_following_links(beside)) return beside;
    fs::path installed = (executable_folder / ".." / "lib" / "mirrovane" / shell::module_file_name).lexically_normal();
    if (platform::exists_following_links(installed)) return installed;
    // Neither: the loader's message names the path the build layout expects.
    return beside;
}

Expected<ShellModule, std::string> load_shell_module() {
    const std::optional<fs::path> executable = platform::executable_path();
    if (!executable) return unexpected(std::string("the program's own folder cannot be determined"));
    const auto module = platform::load_module(shell_module_path(executable->parent_path()));
    if (!module) return unexpected(module.error());
    const auto prepare_process = module->symbol(shell::prepare_process_symbol);
    if (!prepare_process) return unexpected(prepare_process.error());
    const auto build_context = module->symbol(shell::build_context_symbol);
    if (!build_context) return unexpected(build_context.error());
    const auto run = module->symbol(shell::run_symbol);
    if (!run) return unexpected(run.error());
    return ShellModule{reinterpret_cast<MirrovaneShellPrepareProcess>(*prepare_process),
                       reinterpret_cast<MirrovaneShellBuildContext>(*build_context),
                       reinterpret_cast<MirrovaneShellRun>(*run)};
}

MirrovaneShellText owned_text(const std::string& text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) return MirrovaneShellText{nullptr, 0};
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return MirrovaneShellText{copy, text.size()};
}

std::string envelope_for(std::string_view name, std::string_view arguments_json) {
    std::vector<json::RepeatedKey> repeated;
    const auto arguments = json::parse_value(arguments_json, repeated);
    if (!arguments) {
        return commands::answer_envelope(commands::CommandAnswer{false, json_error_description(arguments.error())});
    }
    return commands::dispatch_to_envelope(name, *arguments, repeated);
}

// The host table's entries. Nothing may leave them by an exception: they are
// called inside the module, from its one command worker, one call at a time.
MirrovaneShellText dispatch(void*, MirrovaneShellText name, MirrovaneShellText arguments) {
    const std::string_view command(name.data, name.size);
    try {
        return owned_text(envelope_for(command, std::string_view(arguments.data, arguments.size)));
    } catch (const std::exception& error) {
        return owned_text(commands::answer_envelope(commands::CommandAnswer{false, error.what()}));
    } catch (...) {
        return owned_text(commands::answer_envelope(commands::CommandAnswer{false, "the command failed"}));
    }
}

void release_text(void*, MirrovaneShellText text) { std::free(const_cast<char*>(text.data)); }

void stop_all_clones(void*) {
    try {
        // The tray shows nothing: a store that cannot be read stops nothing.
        ignore_failure(commands::stop_all_clones(data_root()), "the tray has nowhere to show a failure");
    } catch (...) {
    }
}

// What clone makings that ended before their clone was stored left (a
// window closed during an import, a crash): nothing shows it, so the window's
// start removes it.
void remove_unfinished_work() {
    try {
        ignore_failure(remove_unfinished_clones(data_root()), "best effort: the next making removes it");
    } catch (...) {
    }
}

// The tray's icon file goes into the private runtime folder; without one the
// tray goes without an image.
std::string usable_runtime_folder() {
    const fs::path folder = platform::runtime_records_folder();
    if (!platform::check_or_make_private_folder(folder, platform::MissingFolder::Create)) return {};
    return folder.string();
}

// The window's choices that live in the process environment, set while this
// is still the program's only thread; the clones and the folder opener this
// program starts inherit none of them.
void prepare_process(const ShellModule& module) {
    constexpr std::size_t most_variables = 16;
    MirrovaneShellVariable variables[most_variables]{};
    const std::size_t count = module.prepare_process(variables, most_variables);
    for (std::size_t index = 0; index < count && index < most_variables; ++index) {
        if (variables[index].name && variables[index].value) {
            platform::set_variable_for_this_process_only(variables[index].name, variables[index].value);
        }
    }
}

}  // namespace

int run_desktop(int, char**) {
    const auto module = load_shell_module();
    if (!module) return fatal(std::string(application_failure) + "cannot load the shell module: " + module.error());
    prepare_process(*module);

    MirrovaneShellContext* context = nullptr;
    const auto built = platform::run_on_new_thread(configuration_stack_bytes, "app-context", [&] {
        context = module->build_context();
        if (!context) throw std::runtime_error("no context");
    });
    if (!built) {
        if (built.error().kind == platform::ThreadError::Kind::NotCreated) {
            const int code = built.error().os_code;
            return fatal("unable to create thread with 8MiB stack: " + platform::os_error_text(code) + " (os error " +
                         std::to_string(code) + ")");
        }
        return fatal("the generated application context failed during its creation");
    }

    // Beside the window, off its path: removing a killed import's data may
    // take a while, and the commands' worker may already make clones (whose
    // own marks name this running process and so are left alone).
    std::thread cleaning(remove_unfinished_work);

    const std::string runtime_folder = usable_runtime_folder();
    MirrovaneShellHost host{};
    host.interface_version = MIRROVANE_SHELL_INTERFACE_VERSION;
    host.context = nullptr;
    host.dispatch = dispatch;
    host.release_text = release_text;
    host.stop_all_clones = stop_all_clones;
    host.runtime_folder = MirrovaneShellText{runtime_folder.data(), runtime_folder.size()};

    MirrovaneShellFailure failure{};
    const int exit_code = module->run(&host, context, &failure);
    cleaning.join();
    if (exit_code < 0) return fatal(std::string(application_failure) + failure.text);
    return exit_code;
}

}  // namespace mirrovane
