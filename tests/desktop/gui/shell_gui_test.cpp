// The shell's window, page and bridge under a real display (Xvfb) and session
// bus, driven through the web view's own script calls. A test host stands in
// for the executable's table: two commands of its own echo their arguments
// and fail with a fixed text; every other name goes to the real commands,
// which the shell runs on its command worker.

#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/reader.h"
#include "desktop/commands/dispatch.h"
#include "desktop/shell/bridge_protocol.h"
#include "desktop/shell/main_window.h"
#include "desktop/shell/shell.h"
#include "tests/desktop/gui/gui_support.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::shell {
namespace {

namespace fs = std::filesystem;
using testing::find_toplevel;
using testing::run_script;
using testing::start_script;
using testing::wait_until;

// Called on the shell's command worker. `dispatched` is read by the test
// only after the answer has come back, which orders the two.
struct TestHost {
    // Names in the order they arrived. Each is pushed before its command runs, so back() is the
    // latest one even when that command failed.
    std::vector<std::string> dispatched;
    // Atomic because the tray test polls it from the event loop while the worker counts up, with
    // no answer to order the two threads.
    std::atomic<int> stop_all_calls{0};
    // True only while launch_group_cmd is inside the dispatcher. The banner test polls it to know
    // that the worker is busy.
    std::atomic<bool> group_launch_running{false};
    // table() hands out a pointer into this string, so it is filled before table() is called and
    // left unchanged while a shell uses the table.
    std::string runtime_folder;

    // Builds the C table the shell calls through. The table only points back at this object,
    // through the context and the folder's characters, so the host has to outlive the shell built
    // from it.
    MirrovaneShellHost table() {
        MirrovaneShellHost host{};
        host.interface_version = MIRROVANE_SHELL_INTERFACE_VERSION;
        host.context = this;
        // The entries are lambdas without captures, since only those convert to plain function
        // pointers. Their state comes in through the context pointer.
        host.dispatch = [](void* context, MirrovaneShellText name, MirrovaneShellText arguments) {
            auto* self = static_cast<TestHost*>(context);
            // The texts come as a pointer and a length, so they are copied by size and not up to a
            // terminator.
            const std::string command(name.data, name.size);
            const std::string json(arguments.data, arguments.size);
            self->dispatched.push_back(command);
            std::string envelope;
            if (command == "echo_arguments") {
                // The argument text is put in as it came, without parsing: {"id":1} gives
                // {"ok":true,"value":{"id":1}}. The page therefore gets back exactly what crossed
                // the bridge.
                envelope = "{\"ok\":true,\"value\":" + json + "}";
            } else if (command == "fail_with_text") {
                envelope = error_envelope("Path does not exist: /nowhere \"quoted\"");
            } else {
                // Unreadable arguments leave this empty, and the command is then answered with an
                // error envelope without reaching the dispatcher.
                const auto parsed = json::parse_value(json);
                // Raised before the dispatcher is entered and lowered once it has returned, so a
                // test that sees the flag set knows the launch has not been answered yet.
                if (command == "launch_group_cmd") self->group_launch_running = true;
                envelope = parsed ? commands::dispatch_to_envelope(command, *parsed) : error_envelope("unreadable");
                self->group_launch_running = false;
            }
            // The answer is a new[] buffer with no terminator, its length beside it. It belongs to
            // the caller until the caller gives it back through release_text.
            char* text = new char[envelope.size()];
            envelope.copy(text, envelope.size());
            return MirrovaneShellText{text, envelope.size()};
        };
        // The counterpart of the new char[] in dispatch: the array form of delete has to match it.
        host.release_text = [](void*, MirrovaneShellText text) { delete[] text.data; };
        host.stop_all_clones = [](void* context) { ++static_cast<TestHost*>(context)->stop_all_calls; };
        host.runtime_folder = MirrovaneShellText{runtime_folder.data(), runtime_folder.size()};
        return host;
    }
};

// The outcome of invoke(name, args) in the page, as JSON:
// {"resolved":V} or {"rejected":E,"type":"string"}.
std::string invoke_in_page(WebKitWebView* view, const std::string& name, const std::string& arguments) {
    // Both parameters are JavaScript source, not values, so callers quote the name themselves or
    // pass it through json_string, and "undefined" stands for a missing argument. The rejection is
    // caught in the page, so a refused command comes back as JSON; the "error: " text is left for
    // scripts that fail themselves.
    return run_script(view, "try { return {resolved: await window.__MIRROVANE_IPC__.invoke(" + name + ", " + arguments +
                                ")}; } catch (error) { return {rejected: error, type: typeof error}; }");
}

// The text invoke_in_page gives for a rejection, with quotes in the message escaped. The type part
// makes sure the page is handed a plain string and not an Error object, whose typeof would be
// "object".
std::string rejected_with(const std::string& text) {
    return "{\"rejected\":" + json_string(text) + ",\"type\":\"string\"}";
}

// One shell, one window and one page serve every test of this suite, so what a test changes is
// still there for the next one. Tests that alter the window size, the stored clones or the folders
// put them back, and the test that closes the window has to come last.
class ShellWindow : public ::testing::Test {
protected:
    // The order matters: the temporary home and its environment stand before anything looks up a
    // folder, the runtime folder is named before table() points at it, and the shell comes last
    // because it uses all of them.
    static void SetUpTestSuite() {
        home_ = new testing::TempHome();
        // GTK needs the system's MIME database and icons to load any image.
        home_->environment().set("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
        // The person's documents folder under a name of their own, read from
        // their user folders before any dialog asks GLib for it.
        fs::create_directories(documents());
        // $HOME is literal text in this file. GLib puts the home folder in its place, which gives
        // the same path as documents().
        testing::write_file(home_->config_home() / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"\n");
        host_ = new TestHost();
        host_->runtime_folder = (home_->runtime_dir() / "mirrovane-runtime").string();
        fs::create_directories(host_->runtime_folder);
        shell_ = new Shell(host_->table(), build_app_context(assets::embedded_asset_table()));
    }
    static void TearDownTestSuite() {
        // Torn down in the reverse order of making: the shell still holds the host's address, and
        // the host's runtime folder lies in the temporary home.
        delete shell_;
        delete host_;
        delete home_;
    }
    // A fatal failure in SetUp keeps the test's body from running, so the bodies may take a loaded
    // page for granted.
    void SetUp() override {
        // One long wait is enough: when the page never came, the rest fail at once.
        ASSERT_FALSE(page_missing_) << "the page did not load";
        // Asked before each test and not just the first, since the test before may have left a
        // load under way.
        page_missing_ = !testing::wait_for_page(view());
        ASSERT_FALSE(page_missing_) << "the page did not load";
    }

    static WebKitWebView* view() { return shell_->web_view(); }

    // Loads the main screen afresh and waits until the page has drawn it (its
    // search field stands), which comes after the document has loaded: a test
    // then never starts on what the test before it left, nor before the page
    // is there.
    static bool show_main_screen() {
        // Loading the address again drops the page's script state, such as an open tab, a typed
        // search or a banner.
        webkit_web_view_load_uri(view(), "mirrovane://app/index.html");
        if (!testing::wait_for_page(view())) return false;
        return wait_until([] {
            return run_script(view(), "return document.querySelector('.search-box input') !== null;") == "true";
        });
    }
    static fs::path documents() { return home_->home() / "Belgeler"; }

    // Static, because gtest makes a new fixture object for each test while the shell has to live
    // through the whole suite.
    static inline testing::TempHome* home_ = nullptr;
    static inline TestHost* host_ = nullptr;
    static inline Shell* shell_ = nullptr;
    // Static for the same reason: the first test that waits in vain sets it, and the tests after
    // it read it.
    static inline bool page_missing_ = false;
};

TEST_F(ShellWindow, OpensWithItsTitleSizeIconAndThePage) {
    GtkWindow* window = shell_->main_window();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(gtk_window_get_title(window), "Mirrovane");
    EXPECT_NE(gtk_window_get_icon(window), nullptr);
    // The size is read only once the window is mapped. Before that GTK can answer just the size it
    // would ask for, not the one the window got.
    ASSERT_TRUE(wait_until([window] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    EXPECT_EQ(width, 1260);
    EXPECT_EQ(height, 800);

    // run_script answers JSON text, so a string result keeps its quotes, and a boolean is compared
    // with the word true or false.
    EXPECT_EQ(run_script(view(), "return location.href;"), "\"mirrovane://app/index.html\"");
    EXPECT_EQ(run_script(view(),
                         "return [document.title, document.documentElement.lang, "
                         "document.getElementById('root') !== null];"),
              "[\"Mirrovane\",\"tr\",true]");
    // The page's script ran: it rendered into the root element.
    EXPECT_TRUE(wait_until(
        [] { return run_script(view(), "return document.getElementById('root').childElementCount > 0;") == "true"; }));
}

// Asks for 300 by 200 and expects the window to stop at 960 by 620, its minimum in both
// directions.
TEST_F(ShellWindow, CannotBeMadeSmallerThanItsMinimum) {
    GtkWindow* window = shell_->main_window();
    gtk_window_resize(window, 300, 200);
    // A resize takes effect later, in the event loop. Waiting for any width under 1260, and not
    // for 960 itself, lets a different minimum show up as a number in the comparison below and not
    // as a timeout.
    ASSERT_TRUE(wait_until([window] {
        GtkAllocation allocation;
        gtk_widget_get_allocation(GTK_WIDGET(window), &allocation);
        return allocation.width < 1260;
    }));
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(window), &allocation);
    EXPECT_EQ(allocation.width, 960);
    EXPECT_EQ(allocation.height, 620);
    // The window is shared, and the snapshot test expects a page of 1260 by 800, so the size is
    // put back and waited for.
    gtk_window_resize(window, 1260, 800);
    ASSERT_TRUE(wait_until([window] {
        GtkAllocation restored;
        gtk_widget_get_allocation(GTK_WIDGET(window), &restored);
        return restored.width == 1260 && restored.height == 800;
    }));
}

TEST_F(ShellWindow, CommandsRoundTripThroughTheBridge) {
    // A real command, answered by the dispatcher. The version is written out here, so this line
    // has to follow whenever the reported version changes.
    EXPECT_EQ(run_script(view(),
                         "const meta = await window.__MIRROVANE_IPC__.invoke('get_app_meta', {});"
                         "return [meta.version, meta.os];"),
              "[\"1.1.3\",\"linux\"]");
    // The quote inside the id checks the escaping on the way there and back, and the keys have to
    // return in the order they were given.
    EXPECT_EQ(invoke_in_page(view(), "'echo_arguments'", "{id: 'a\"b', count: 2, nested: [true, null]}"),
              "{\"resolved\":{\"id\":\"a\\\"b\",\"count\":2,\"nested\":[true,null]}}");
    // Arguments left out in the page reach the host as an empty object, not as null or as empty
    // text.
    EXPECT_EQ(invoke_in_page(view(), "'echo_arguments'", "undefined"), "{\"resolved\":{}}");
    EXPECT_EQ(invoke_in_page(view(), "'fail_with_text'", "{}"),
              rejected_with("Path does not exist: /nowhere \"quoted\""));
    // The host does not know this name, so the text comes from the real dispatcher, and the last
    // entry of the dispatched list shows that the name got that far.
    EXPECT_EQ(invoke_in_page(view(), "'no_such_command'", "{}"), rejected_with("Command no_such_command not found"));
    EXPECT_EQ(host_->dispatched.back(), "no_such_command");
}

TEST_F(ShellWindow, PluginCommandsPassThePermissionsFirst) {
    // The earlier tests have already filled the list, so the proof that nothing got through is an
    // unchanged length, not an empty list.
    const std::size_t dispatched_before = host_->dispatched.size();
    // Each name with its exact refusal. Names are matched by case: plugin:dialog|open works in the
    // open dialog test, while plugin:Dialog|open is refused. The last pair passes the permissions
    // and fails only in the lookup after them, hence the other wording.
    const std::pair<std::string, std::string> cases[] = {
        {"plugin:dialog|message", "Command plugin:dialog|message not allowed by ACL"},
        {"plugin:opener|open_url", "Command plugin:opener|open_url not allowed by ACL"},
        {"plugin:Dialog|open", "Command plugin:Dialog|open not allowed by ACL"},
        {"plugin:nothing|here", "Command plugin:nothing|here not allowed by ACL"},
        // Granted, but this shell has no such plugin command.
        {"plugin:window|set_title", "Command plugin:window|set_title not found"},
    };
    for (const auto& [name, text] : cases) {
        // json_string turns the name into a quoted literal that is also valid JavaScript, as
        // invoke_in_page needs.
        EXPECT_EQ(invoke_in_page(view(), json_string(name), "{}"), rejected_with(text)) << name;
    }
    EXPECT_EQ(host_->dispatched.size(), dispatched_before) << "plugin commands never reach the dispatcher";
}

TEST_F(ShellWindow, ThePageRunsUnderItsPolicy) {
    // A content policy without leave for eval makes the call throw an EvalError. Its name is
    // returned, so another kind of failure would not pass for this one.
    EXPECT_EQ(run_script(view(), "try { eval('1'); return 'allowed'; } catch (error) { return error.name; }"),
              "\"EvalError\"");
    // The listener is in place before the image gets its address, or the event could be missed.
    // The browser checks the policy before it fetches anything, so the blocked case needs no
    // network.
    EXPECT_EQ(run_script(view(), R"js(
        return await new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (event) => resolve(event.effectiveDirective), {once: true});
          const image = document.createElement('img');
          image.src = 'https://example.org/outside.png';
          document.body.append(image);
        });)js"),
              "\"img-src\"");
    // Data URLs stay allowed for images: the clone icons arrive as such.
    EXPECT_EQ(run_script(view(), R"js(
        const image = new Image();
        const settled = new Promise((resolve) => {
          image.onload = () => resolve('loaded');
          image.onerror = () => resolve('failed');
        });
        image.src = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
        return await settled;)js"),
              "\"loaded\"");
}

// Watches every navigation decision and every load start while the page tries to leave and to open
// a window. It then shows that the old document is still there and that only the test's own later
// load ever started.
TEST_F(ShellWindow, NavigationElsewhereAndNewWindowsAreRefused) {
    // Filled by the two callbacks below while wait_until runs the event loop. Both hold its
    // address, so they are removed before the test ends.
    struct Seen {
        std::vector<std::string> decided;  // every navigation put to the policy
        std::vector<std::string> loading;  // every load that started
        bool finished = false;
    } seen;
    const guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    // An emission hook is called ahead of the connected handlers, so the window's own handler
    // cannot hide a decision by ending the emission.
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
            // The first value is the object that emits the signal; its arguments start at index 1.
            auto* decision = static_cast<WebKitPolicyDecision*>(g_value_get_object(&values[1]));
            // The same signal also asks about responses, and those carry no navigation action to
            // read an address from.
            if (WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) {
                WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                static_cast<Seen*>(data)->decided.emplace_back(
                    webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
            }
            // TRUE keeps the hook installed; FALSE would remove it after the first decision.
            return TRUE;
        },
        &seen, nullptr);
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK needs for its
    // cast.
    const gulong loads = g_signal_connect(view(), "load-changed",
                                          G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                                              auto* seen = static_cast<Seen*>(data);
                                              // At this stage the view already names the address
                                              // being loaded, so a refused navigation that had
                                              // started would appear in the list.
                                              if (event == WEBKIT_LOAD_STARTED)
                                                  seen->loading.emplace_back(webkit_web_view_get_uri(view));
                                              if (event == WEBKIT_LOAD_FINISHED) seen->finished = true;
                                          }),
                                          &seen);

    // The marker lives on the page's global object, which is replaced with the document. Reading
    // it back later proves that the old document was never left.
    run_script(view(), "window.__marker = 'still here'; location.href = 'https://example.org/'; return null;");
    // Setting location.href only asks for the navigation. The marker means something only after
    // the policy has been put the question.
    ASSERT_TRUE(wait_until([&seen] {
        return std::find(seen.decided.begin(), seen.decided.end(), "https://example.org/") != seen.decided.end();
    }));
    EXPECT_EQ(run_script(view(), "return window.__marker;"), "\"still here\"");
    // window.open answers null when no new window was made for it.
    EXPECT_EQ(run_script(view(), "return window.open('https://example.org/') === null;"), "true");

    // A load of our own after the refused one: had the refused navigation
    // started, its start would be seen before this load finishes.
    webkit_web_view_load_uri(view(), "mirrovane://app/index.html?after");
    ASSERT_TRUE(wait_until([&seen] { return seen.finished; }));
    // The comparison covers the whole list, so an additional start fails it too. The "?after" sets
    // this load apart from the page's usual address.
    EXPECT_EQ(seen.loading, std::vector<std::string>{"mirrovane://app/index.html?after"});
    EXPECT_STREQ(webkit_web_view_get_uri(view()), "mirrovane://app/index.html?after");

    g_signal_handler_disconnect(view(), loads);
    g_signal_remove_emission_hook(signal, hook);
}

// The dialog opens some time after the script call was started, so it is polled for while the
// event loop runs. Null comes back when none appears in time, which callers check before using it.
GtkFileChooser* wait_for_file_chooser() {
    GtkWindow* dialog = nullptr;
    wait_until([&dialog] { return (dialog = find_toplevel(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; });
    return dialog ? GTK_FILE_CHOOSER(dialog) : nullptr;
}

// GTK hands the list's cells to the caller while the filters stay the chooser's, so only the list
// itself is freed.
std::vector<std::string> filter_names(GtkFileChooser* chooser) {
    std::vector<std::string> names;
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* item = filters; item; item = item->next)
        names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)));
    g_slist_free(filters);
    return names;
}

// The path comes as a newly allocated string that the caller frees. Null, when the chooser has no
// local folder, becomes empty text and then simply matches no folder; g_free accepts null.
std::string current_folder(GtkFileChooser* chooser) {
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    std::string text = folder ? folder : "";
    g_free(folder);
    return text;
}

// What the chooser's path bar shows: the name on its current folder's
// button, and how many of its buttons (the home and desktop ones, an icon
// beside the name) still wait for their icon.
struct PathBarState {
    // Stays empty until an active button with a label has been met, so a bar that is still being
    // built does not match a folder's name.
    std::string current;
    int icons_missing = 0;
};

// Reads one button of the path bar into the state. Children of the bar that are not toggle buttons
// stand for no folder and are skipped.
void read_path_bar_button(GtkWidget* button, gpointer data) {
    if (!GTK_IS_TOGGLE_BUTTON(button)) return;
    auto* state = static_cast<PathBarState*>(data);
    // A button holds either a box of several parts or a single widget. The single one is wrapped
    // in a list of one, so the loop below treats both alike and one g_list_free suits both.
    GtkWidget* inside = gtk_bin_get_child(GTK_BIN(button));
    GList* parts =
        GTK_IS_BOX(inside) ? gtk_container_get_children(GTK_CONTAINER(inside)) : g_list_prepend(nullptr, inside);
    for (GList* part = parts; part; part = part->next) {
        // Counts an image without content only inside a box, where it stands beside a name. An
        // image that is a button's sole content is not waited for.
        if (GTK_IS_IMAGE(part->data) && gtk_image_get_storage_type(GTK_IMAGE(part->data)) == GTK_IMAGE_EMPTY &&
            GTK_IS_BOX(inside))
            ++state->icons_missing;
        // The active toggle button is the one for the folder being shown, so its label is what the
        // bar calls that folder.
        if (GTK_IS_LABEL(part->data) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)))
            state->current = gtk_label_get_text(GTK_LABEL(part->data));
    }
    g_list_free(parts);
}

// Walks down the widget tree until it meets the path bar. gtk_container_forall also visits a
// container's internal children, which gtk_container_foreach leaves out, and the chooser is built
// from such parts. The bar is known by its type name because GTK's public headers do not declare
// its type.
void read_path_bar(GtkWidget* widget, gpointer data) {
    if (std::string_view(G_OBJECT_TYPE_NAME(widget)) == "GtkPathBar")
        gtk_container_forall(GTK_CONTAINER(widget), read_path_bar_button, data);
    else if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), read_path_bar, data);
}

// The chooser settles on its folder once it has been read and its path bar
// shows it, icons and all. The bar fetches the home button's icon on its
// own; if the test moves to a folder outside the home first, the bar swaps
// its buttons and the late icon is then written into the freed home button
// (GTK aborts on an assertion in gtkpathbar.c, or worse). A person is slower
// than that; a test on a loaded machine is not.
bool shows_folder(GtkFileChooser* chooser, const fs::path& folder) {
    // Polls for ten seconds, not the far longer default, and returns false if the chooser has not
    // settled by then. Callers print the folder it was on.
    return wait_until(
        [&] {
            // The folder is compared first, and the widget tree is walked only once it fits.
            if (current_folder(chooser) != folder.string()) return false;
            // A new state for each poll, since the count of missing icons only ever goes up within
            // one.
            PathBarState bar;
            read_path_bar(GTK_WIDGET(chooser), &bar);
            // The bar shows only the last part of the path: for a folder ending in /Belgeler its
            // active button has to read "Belgeler".
            return bar.current == folder.filename().string() && bar.icons_missing == 0;
        },
        std::chrono::seconds(10));
}

// The two halves of the script that invoke_in_page also builds. The dialog tests join them
// themselves and pass them to start_script, because the call stays open until the test has
// answered the dialog, and run_script would wait for it meanwhile.
const std::string invoke_call = "try { return {resolved: await window.__MIRROVANE_IPC__.invoke(";
const std::string invoke_end = ")}; } catch (error) { return {rejected: error, type: typeof error}; }";

TEST_F(ShellWindow, TheOpenDialogAnswersTheChosenPathOrNull) {
    // The space and the double extension have to come back unchanged, and the file must exist
    // because an open dialog selects only existing files.
    const fs::path chosen = home_->root() / "backups" / "Work Mail.mirrovane.zip";
    testing::write_file(chosen, "zip");

    auto call =
        start_script(view(), invoke_call +
                                 "'plugin:dialog|open', {title: 'Import backup', directory: false, multiple: false, "
                                 "filters: [{name: 'Mirrovane Backup', extensions: ['zip']}]}" +
                                 invoke_end);
    // From here the test plays the person: the script is suspended in the page while the event
    // loop shows the dialog.
    GtkFileChooser* chooser = wait_for_file_chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Import backup");
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_EQ(filter_names(chooser), std::vector<std::string>{"Mirrovane Backup"});
    // The person's home, not the program's working folder.
    EXPECT_TRUE(shows_folder(chooser, home_->home())) << current_folder(chooser);
    // The chooser selects the file only after it has read its folder. An accept sent before that
    // could find nothing selected, hence the wait for the name to read back.
    gtk_file_chooser_set_filename(chooser, chosen.c_str());
    ASSERT_TRUE(wait_until([chooser, &chosen] {
        gchar* name = gtk_file_chooser_get_filename(chooser);
        const bool selected = name && chosen == name;
        g_free(name);
        return selected;
    }));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(wait_until([&call] { return call->done; }));
    EXPECT_EQ(call->json, "{\"resolved\":" + json_string(chosen.string()) + "}");

    // The second round asks for a folder. The new dialog starts in the home again, not in the
    // folder used last, and cancelling resolves to null and is not a rejection.
    call = start_script(view(), invoke_call +
                                    "'plugin:dialog|open', {title: 'Profiles root', directory: true, multiple: false, "
                                    "filters: []}" +
                                    invoke_end);
    chooser = wait_for_file_chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_TRUE(shows_folder(chooser, home_->home())) << current_folder(chooser);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(wait_until([&call] { return call->done; }));
    EXPECT_EQ(call->json, "{\"resolved\":null}");
}

TEST_F(ShellWindow, TheSaveDialogProposesTheDefaultNameInTheDocumentsFolder) {
    const fs::path folder = home_->root() / "exports";
    fs::create_directories(folder);
    // Kept in a variable because the same request is made twice, with and without the documents
    // folder on disk.
    const std::string save_call =
        invoke_call +
        "'plugin:dialog|save', {title: 'Export backup', defaultPath: 'Work/Mail.mirrovane.zip', "
        "filters: [{name: 'Mirrovane Backup', extensions: ['zip']}]}" +
        invoke_end;
    auto call = start_script(view(), save_call);
    GtkFileChooser* chooser = wait_for_file_chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    gchar* name = gtk_file_chooser_get_current_name(chooser);
    // The slash in the proposed name becomes an underscore, so 'Work/Mail.mirrovane.zip' stays one
    // file name and does not point into a folder called Work.
    EXPECT_STREQ(name, "Work_Mail.mirrovane.zip");
    g_free(name);
    EXPECT_TRUE(shows_folder(chooser, documents())) << current_folder(chooser);
    // Moves to a folder outside the home, which is done only after shows_folder has seen the bar
    // complete.
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    ASSERT_TRUE(wait_until([chooser, &folder] {
        gchar* current = gtk_file_chooser_get_current_folder(chooser);
        const bool there = current && folder == current;
        g_free(current);
        return there;
    }));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(wait_until([&call] { return call->done; }));
    // The answer joins the folder shown at the moment of accepting with the proposed name.
    EXPECT_EQ(call->json, "{\"resolved\":" + json_string((folder / "Work_Mail.mirrovane.zip").string()) + "}");
    // find_toplevel looks by type alone, so the old dialog is waited out to keep the next search
    // from finding it.
    ASSERT_TRUE(wait_until([] { return find_toplevel(GTK_TYPE_FILE_CHOOSER_DIALOG) == nullptr; }));

    // A documents folder that is named but missing leaves the home.
    fs::remove(documents());
    call = start_script(view(), save_call);
    chooser = wait_for_file_chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(shows_folder(chooser, home_->home())) << current_folder(chooser);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(wait_until([&call] { return call->done; }));
    EXPECT_EQ(call->json, "{\"resolved\":null}");
    // The suite shares this home, so the folder is put back for whatever comes after.
    fs::create_directories(documents());
}

// Holds one reference to an image surface and gives it up when destroyed. snapshot_of hands it out
// in a unique_ptr, so there is a single owner.
struct Pixels {
    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;

    ~Pixels() {
        if (surface) cairo_surface_destroy(surface);
    }
    // The colour at a position as 0xRRGGBB. The position must lie within width and height, as
    // nothing here checks it.
    std::uint32_t at(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // The stride is counted in bytes and the index after it in pixels of four bytes: with a
        // stride of 5040, row 2 starts at byte 10080. Cairo keeps a pixel as one 32-bit word with
        // the alpha on top, which the mask drops.
        return reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)[x] & 0xFFFFFF;
    }
};

// Makes WebKit's asynchronous snapshot look like a plain call by running the event loop until it
// lands. Null means that it failed or did not come in time.
std::unique_ptr<Pixels> snapshot_of(WebKitWebView* view) {
    struct Pending {
        bool done = false;
        cairo_surface_t* surface = nullptr;
    };
    // Shared between this function and the callback, so a snapshot that lands after the wait was
    // given up still writes to live memory.
    auto pending = std::make_shared<Pending>();
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the heap-allocated shared pointer passed as user data and frees it when
            // the callback ends, whatever the result was.
            std::unique_ptr<std::shared_ptr<Pending>> holder(static_cast<std::shared_ptr<Pending>*>(data));
            (*holder)->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            (*holder)->done = true;
        },
        new std::shared_ptr<Pending>(pending));
    if (!wait_until([&pending] { return pending->done; }) || !pending->surface) return nullptr;
    auto pixels = std::make_unique<Pixels>();
    // The surface's reference passes to the Pixels object here, which releases it from now on.
    pixels->surface = pending->surface;
    // Cairo asks for a flush before a surface's memory is read directly, so that pending drawing
    // is in it.
    cairo_surface_flush(pixels->surface);
    pixels->width = cairo_image_surface_get_width(pixels->surface);
    pixels->height = cairo_image_surface_get_height(pixels->surface);
    return pixels;
}

// Compares red, green and blue separately; each may differ by the tolerance in either direction.
// With a tolerance of 40, 0x40C0F0 is near 0x38BDF8, as the channels differ by 8, 3 and -8.
bool near_colour(std::uint32_t pixel, std::uint32_t colour, int tolerance) {
    for (int shift : {0, 8, 16}) {
        // Cast to int before subtracting, since unsigned values would wrap round when the pixel's
        // channel is the smaller one.
        const int difference = static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF);
        if (difference > tolerance || difference < -tolerance) return false;
    }
    return true;
}

// Builds a script that clicks the first button whose text matches. The pattern goes into a regular
// expression as it stands, so "A|B" covers both languages of the page. The script answers false
// while there is no such button, which lets wait_until repeat it until the one click that counts.
std::string page_button_click(const std::string& label_pattern) {
    return "const button = [...document.querySelectorAll('button')].find((item) => /" + label_pattern +
           "/.test(item.textContent)); if (!button) return false; button.click(); return true;";
}

// Prepares a slow group through the bridge, starts it by clicking in the page, and then reads the
// banner and takes a picture while the worker is still busy. At the end it deletes what it made.
TEST_F(ShellWindow, ItPaintsTheRunningBannerWhileACommandWorks) {
    // A workspace group of one member whose pause keeps its launch busy for
    // seconds; the member itself ends at once.
    const std::string spec =
        "{kind: 'appInstance', name: 'Slow Member', sourceAppPath: " + json_string(FAKE_APP_PATH) +
        ", strategy: 'nativeLaunch', isolateHomeAndKeyring: false, addToDockOrTaskbar: false, "
        "createDesktopShortcut: false, environmentVariables: [{key: 'FAKE_APP_MODE', value: 'exit'}]}";
    // The result is JSON text, so the id keeps its quotes and can later be put into a script as a
    // string literal.
    const std::string clone_id = run_script(
        view(), "const views = await window.__MIRROVANE_IPC__.invoke('create_clone_cmd', {spec: " + spec +
                    "}); const id = views[0].clone.id;"
                    "await window.__MIRROVANE_IPC__.invoke('save_group_cmd', {group: {id: crypto.randomUUID(), "
                    "name: 'Slow Group', colorHex: '#22c55e', cloneIds: [id], launchDelayMs: 5000, "
                    "createdAt: '2024-05-06T07:08:09Z'}}); return id;");
    // A failed script answers text that begins with "error: ", so the leading quote tells an id
    // from a failure.
    ASSERT_EQ(clone_id.front(), '"') << clone_id;
    // The group was made behind the page's back, so the page is loaded again before its button is
    // looked for.
    webkit_web_view_load_uri(view(), "mirrovane://app/index.html");
    ASSERT_TRUE(testing::wait_for_page(view()));
    ASSERT_TRUE(wait_until(
        [] { return run_script(view(), page_button_click("Çalışma Grupları|Workspace Groups")) == "true"; }));
    ASSERT_TRUE(
        wait_until([] { return run_script(view(), page_button_click("Grubu Başlat|Launch Group")) == "true"; }));
    // The click only starts things off. The flag shows that the command has really begun on the
    // worker.
    ASSERT_TRUE(wait_until([] { return host_->group_launch_running.load(); }));

    // The page can be queried and the window painted while the command runs.
    const std::string banner = run_script(view(), R"js(
        const banner = document.querySelector('.action-banner.running');
        if (!banner) return null;
        const icon = banner.querySelector('svg').getBoundingClientRect();
        return {title: banner.querySelector('.action-banner-title').textContent,
                step: banner.querySelector('.action-banner-step').textContent,
                icon: [Math.floor(icon.left), Math.floor(icon.top), Math.ceil(icon.right), Math.ceil(icon.bottom)]};)js");
    const auto frame = snapshot_of(view());
    // Checked after both the query and the picture: the flag still being up means that both were
    // finished while the command was running.
    EXPECT_TRUE(host_->group_launch_running) << "the command ended before the window was painted";
    const auto seen = json::parse_value(banner);
    // Without a banner the script returns null, which is readable JSON but no object, so the test
    // stops here and prints what came.
    ASSERT_TRUE(seen && seen->is_object()) << banner;
    EXPECT_EQ(seen->find("title")->as_string(), "Slow Group");
    const std::string step = seen->find("step")->as_string();
    EXPECT_TRUE(step == "Çalışma grubundaki klonlar başlatılıyor…" ||
                step == "Launching all clones in workspace group…")
        << step;

    // The spinning loader's blue is in the painted frame, where the page put it.
    ASSERT_NE(frame, nullptr);
    // The edges in the order left, top, right, bottom, rounded outwards by the script so that no
    // part of the icon falls outside.
    const auto& icon = seen->find("icon")->as_array();
    bool loader_painted = false;
    // Page positions are used as picture positions without scaling, which fits a display scale of
    // one. The scan is cut off at the picture's edges, because at() does not check its range.
    for (int y = static_cast<int>(icon[1].as_number().as_double());
         y < static_cast<int>(icon[3].as_number().as_double()) && y < frame->height; ++y) {
        for (int x = static_cast<int>(icon[0].as_number().as_double());
             x < static_cast<int>(icon[2].as_number().as_double()) && x < frame->width; ++x) {
            // One matching pixel is enough, as the spinning icon covers only part of its
            // rectangle. The tolerance of 40 takes in pixels blended with the background at its
            // edges.
            loader_painted |= near_colour(frame->at(x, y), 0x38BDF8, 40);
        }
    }
    EXPECT_TRUE(loader_painted);

    // The flag goes down before the answer has reached the page, so the success banner is waited
    // for separately.
    ASSERT_TRUE(wait_until([] { return !host_->group_launch_running; }));
    EXPECT_TRUE(wait_until([] {
        return run_script(view(), "return document.querySelector('.action-banner.success') !== null;") == "true";
    }));
    // The groups go first and the clone they refer to after them. The id already carries its
    // quotes, so it is put into the script as it is.
    run_script(view(),
               "const groups = await window.__MIRROVANE_IPC__.invoke('list_groups_cmd', {});"
               "for (const group of groups) await window.__MIRROVANE_IPC__.invoke('delete_group_cmd', {id: group.id});"
               "await window.__MIRROVANE_IPC__.invoke('delete_clone_cmd', {id: " +
                   clone_id +
                   ", deleteProfileData: true});"
                   "return null;");
    webkit_web_view_load_uri(view(), "mirrovane://app/index.html");
    ASSERT_TRUE(testing::wait_for_page(view()));
}

// A right-click as GTK delivers it to the web view.
void right_click(WebKitWebView* view, double x, double y) {
    // Positions are counted from the corner of this window, so places measured in the page can be
    // used directly.
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    // A click is a press followed by a release, and both are sent.
    for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // gdk_event_free releases the event's window, so the event needs a reference of its own.
        event->button.window = GDK_WINDOW(g_object_ref(window));
        event->button.send_event = TRUE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = x;
        event->button.y = y;
        event->button.button = GDK_BUTTON_SECONDARY;
        // An event made by hand has no device, and GTK expects one on a pointer event.
        gdk_event_set_device(event, pointer);
        // Handed straight to the widget and not queued on the display, so the real pointer's
        // position plays no part.
        gtk_widget_event(GTK_WIDGET(view), event);
        gdk_event_free(event);
    }
}

// Counts the menus WebKit asked about apart from those that would have opened. Only the two
// together can tell a refused menu from one that has not been asked for yet.
TEST_F(ShellWindow, OffersNoNavigationMenuAndOnlyEditItemsInTextFields) {
    struct Menus {
        int asked = 0;                                            // every menu WebKit put to the window
        std::vector<std::vector<WebKitContextMenuAction>> shown;  // the menus that would open, but separators
    } menus;
    const guint signal = g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW);
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        [](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
            // The hook runs ahead of the window's own handler, so a menu that the handler refuses
            // is counted as well.
            ++static_cast<Menus*>(data)->asked;
            return TRUE;
        },
        &menus, nullptr);
    // Runs after the window's own handler, only when that let the menu open;
    // it keeps the menu from popping up.
    const gulong shown =
        g_signal_connect_after(view(), "context-menu",
                               G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                              gpointer data) -> gboolean {
                                   std::vector<WebKitContextMenuAction> actions;
                                   // The list belongs to the menu, so it is read here and not
                                   // freed.
                                   for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
                                       auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
                                       if (!webkit_context_menu_item_is_separator(entry))
                                           actions.push_back(webkit_context_menu_item_get_stock_action(entry));
                                   }
                                   static_cast<Menus*>(data)->shown.push_back(actions);
                                   // TRUE tells WebKit that the menu has been dealt with, so
                                   // nothing pops up to hold the input of the following steps.
                                   return TRUE;
                               }),
                               &menus);

    ASSERT_TRUE(show_main_screen());
    // The page's background, away from every control.
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(view()), &allocation);
    // Twenty pixels in from the bottom right corner.
    right_click(view(), allocation.width - 20, allocation.height - 20);
    // The click is examined in the web process first, so the question comes back later. Only after
    // it has come does an empty list prove a refusal.
    ASSERT_TRUE(wait_until([&menus] { return menus.asked == 1; }));
    EXPECT_TRUE(menus.shown.empty());

    // The middle of the search field: a field at left 100 and top 20 that is 300 wide and 40 high
    // gives 250 and 40.
    const std::string field = run_script(view(),
                                         "const box = document.querySelector('.search-box input')"
                                         ".getBoundingClientRect();"
                                         "return [box.left + box.width / 2, box.top + box.height / 2];");
    const auto centre = json::parse_value(field);
    ASSERT_TRUE(centre && centre->is_array()) << field;
    right_click(view(), centre->as_array()[0].as_number().as_double(), centre->as_array()[1].as_number().as_double());
    ASSERT_TRUE(wait_until([&menus] { return menus.asked == 2; }));
    ASSERT_EQ(menus.shown.size(), 1u);
    const auto& items = menus.shown[0];
    EXPECT_NE(std::find(items.begin(), items.end(), WEBKIT_CONTEXT_MENU_ACTION_PASTE), items.end());
    // None of these may appear in the text field's menu. A failure names the action and prints the
    // whole menu.
    for (const WebKitContextMenuAction action :
         {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
          WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
          WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION}) {
        EXPECT_EQ(std::find(items.begin(), items.end(), action), items.end())
            << action << " in " << ::testing::PrintToString(items);
    }

    g_signal_handler_disconnect(view(), shown);
    g_signal_remove_emission_hook(signal, hook);
}

// A program's path is folded for the search as its name is, the Turkish
// way: "işık" finds a program in a folder named "Işık", whose name alone
// holds nothing of it.
TEST_F(ShellWindow, TheInstalledAppsSearchFindsAProgramByItsPathTheTurkishWay) {
    // Only the folder holds the searched word. Neither the file's name nor the entry's name does,
    // so a hit can come only from the path.
    const fs::path program = home_->root() / "programs" / "Işık" / "lamba";
    testing::write_file(program, "#!/bin/sh\n");
    const fs::path entry = home_->data_home() / "applications" / "lamba.desktop";
    testing::write_file(entry, "[Desktop Entry]\nType=Application\nName=Lamba\nExec=" + program.string() + "\n");
    ASSERT_TRUE(show_main_screen());
    ASSERT_TRUE(wait_until(
        [] { return run_script(view(), page_button_click("Kurulu Uygulamalar|Installed Apps")) == "true"; }));
    const std::string shown_names =
        "return [...document.querySelectorAll('.app-catalog-row b')].map((name) => name.textContent);";
    // The program is first seen in the unfiltered list, so a later miss is the search's doing and
    // not a list still loading.
    ASSERT_TRUE(wait_until([&] { return run_script(view(), shown_names).find("\"Lamba\"") != std::string::npos; }));

    // The value is set through the prototype's setter, past any setter the page may have put on
    // the element itself. The event has to bubble so that listeners further up the tree hear it.
    run_script(view(), R"js(
        const search = document.querySelector('.search-box input');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(search, 'işık');
        search.dispatchEvent(new Event('input', {bubbles: true}));
        return null;)js");
    // The list must hold Lamba alone, which also shows that the search removed everything else.
    EXPECT_TRUE(wait_until([&] { return run_script(view(), shown_names) == "[\"Lamba\"]"; }))
        << run_script(view(), shown_names);

    // The entry is deleted and the page loaded anew, so neither the program nor the typed search
    // reaches the next test.
    fs::remove(entry);
    ASSERT_TRUE(show_main_screen());
}

TEST_F(ShellWindow, TheTrayMenuShowsTheWindowAndStopsAllClones) {
    const TrayIcon* tray = shell_->tray();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->icon_file(), host_->runtime_folder + "/mirrovane-tray.png");
    // Compares the sizes of the written file and the embedded icon, not their bytes.
    EXPECT_EQ(testing::read_file(tray->icon_file()).size(), assets::application_icon_png().size());

    std::vector<std::string> labels;
    std::vector<GtkWidget*> items;
    GList* children = gtk_container_get_children(GTK_CONTAINER(tray->menu()));
    for (GList* item = children; item; item = item->next) {
        // Items and labels are filled side by side, so the check of the labels below also vouches
        // for the positions used afterwards: 0 opens the window and 1 stops the clones.
        items.push_back(GTK_WIDGET(item->data));
        labels.emplace_back(
            GTK_IS_SEPARATOR_MENU_ITEM(item->data) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)));
    }
    g_list_free(children);
    ASSERT_EQ(labels, (std::vector<std::string>{"Open Mirrovane", "Stop All Running Clones", "-", "Quit Mirrovane"}));

    // Through the command worker, like every command.
    gtk_menu_item_activate(GTK_MENU_ITEM(items[1]));
    // Activating the item returns before the worker has run the call, so the count is waited for.
    // Exactly one is right because no other test here uses this item.
    EXPECT_TRUE(wait_until([] { return host_->stop_all_calls == 1; }));

    GtkWindow* window = shell_->main_window();
    // Hidden, not closed, since closing the window would end the application.
    gtk_widget_hide(GTK_WIDGET(window));
    ASSERT_TRUE(wait_until([window] { return !gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
    ASSERT_TRUE(wait_until([window] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    EXPECT_FALSE(shell_->exit_requested());
}

TEST_F(ShellWindow, ItsSnapshotShowsTheBackgroundColour) {
    constexpr std::uint32_t base_colour = 0x0B132B;
    const auto page = snapshot_of(view());
    ASSERT_NE(page, nullptr);
    const std::string file = std::string(MIRROVANE_BINARY_DIR) + "/shell_gui_snapshot.png";
    // The picture stays in the build folder after the run.
    EXPECT_EQ(cairo_surface_write_to_png(page->surface, file.c_str()), CAIRO_STATUS_SUCCESS);
    // Relies on the shared window being at its opening size, to which the minimum size test
    // returns it.
    EXPECT_EQ(page->width, 1260);
    EXPECT_EQ(page->height, 800);
    // The page's own dark background, shaded near the edges.
    EXPECT_TRUE(near_colour(page->at(page->width - 2, page->height - 2), base_colour, 12))
        << std::hex << page->at(page->width - 2, page->height - 2);

    // Where the document paints nothing, the web view's own colour shows:
    // what the window looks like before the page has painted.
    GdkRGBA background;
    webkit_web_view_get_background_color(view(), &background);
    // GdkRGBA holds fractions from 0 to 1. Rounding is needed because 11/255 times 255 may come
    // out just under 11, which a plain cast would turn into 10.
    EXPECT_EQ(std::lround(background.red * 255), 0x0B);
    EXPECT_EQ(std::lround(background.green * 255), 0x13);
    EXPECT_EQ(std::lround(background.blue * 255), 0x2B);
    EXPECT_EQ(background.alpha, 1.0);
    // The root and body backgrounds become transparent and the content is hidden, which leaves
    // only the view's own colour. The page is not restored, so a test placed after this one would
    // have to load it again.
    run_script(view(),
               "document.documentElement.style.background = 'transparent';"
               "document.body.style.background = 'transparent';"
               "document.body.style.visibility = 'hidden'; return null;");
    const auto bare = snapshot_of(view());
    ASSERT_NE(bare, nullptr);
    // Two corners and the middle, compared exactly: with no page content painted there is no
    // shading to allow for.
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{bare->width / 2, bare->height / 2},
                               std::pair{bare->width - 2, bare->height - 2}}) {
        EXPECT_EQ(bare->at(x, y), base_colour) << std::hex << bare->at(x, y) << " at " << std::dec << x << "," << y;
    }
}

// Last (tests run in the order written): closing the window ends the
// application with exit code 0.
TEST_F(ShellWindow, ClosingTheWindowEndsTheApplicationWithExitCodeZero) {
    // gtk_window_close only queues the request, so its effect is waited for in the event loop.
    gtk_window_close(shell_->main_window());
    ASSERT_TRUE(wait_until([] { return shell_->exit_requested(); }));
    EXPECT_EQ(shell_->exit_code(), 0);
    // The window is gone after this, so no test of this suite can follow.
    EXPECT_EQ(shell_->main_window(), nullptr);
}

// Names an indicator library that cannot be loaded and catches what the shell writes to stderr
// while it is built. It then checks that the page, the commands and quitting work without a tray.
TEST(ShellWithoutTray, WarnsOnceAndKeepsTheWindowAndItsCommands) {
    testing::TempHome home;
    home.environment().set("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    // Declared before the shell, so it is destroyed after it; the shell's table points into it.
    TestHost host;
    const fs::path warnings = home.root() / "stderr.txt";
    // Empties the buffer first, or text written earlier would end up in the file of warnings.
    std::fflush(stderr);
    // A second descriptor for the real stderr, kept because freopen closes the first.
    const int saved = dup(fileno(stderr));
    ASSERT_NE(std::freopen(warnings.c_str(), "w", stderr), nullptr);
    auto shell = std::make_unique<Shell>(host.table(), build_app_context(assets::embedded_asset_table()),
                                         ShellOptions{"libmirrovane-no-such-indicator.so.1"});
    // The warning has to be in the file before the descriptor is switched back, or it would go to
    // the real stderr. Then dup2 restores the old target and the spare descriptor is closed.
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);

    const std::string written = testing::read_file(warnings);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the prefix.
    EXPECT_EQ(written.rfind("Mirrovane tray setup warning: ", 0), 0u) << written;
    EXPECT_NE(written.find("libmirrovane-no-such-indicator.so.1"), std::string::npos) << written;
    // The first line break must be the last character: for "a\n" both sides are 1. A second line,
    // or no line break at all, fails.
    EXPECT_EQ(written.find('\n'), written.size() - 1) << "one line: " << written;
    EXPECT_EQ(shell->tray(), nullptr);

    ASSERT_TRUE(testing::wait_for_page(shell->web_view()));
    EXPECT_EQ(invoke_in_page(shell->web_view(), "'echo_arguments'", "{ok: 1}"), "{\"resolved\":{\"ok\":1}}");
    // The action is called directly, since there is no menu to activate it from.
    shell->handle_tray_action(TrayAction::Quit);
    EXPECT_TRUE(shell->exit_requested());
    EXPECT_EQ(shell->exit_code(), 0);
}

// Takes the same folder through three states: missing, with a display card only, and with a render
// node added. Just the last one counts as a GPU.
TEST(ShellStartUp, HardwareAccelerationNeedsARenderNode) {
    testing::TempHome home;
    const fs::path devices = home.root() / "dri";
    EXPECT_FALSE(has_gpu_render_node(devices.string())) << "no folder";
    testing::write_file(devices / "card0", "");
    EXPECT_FALSE(has_gpu_render_node(devices.string())) << "a display card without a render node";
    testing::write_file(devices / "renderD128", "");
    EXPECT_TRUE(has_gpu_render_node(devices.string()));
}

// The window's processes are the only ones that need them: all in the
// environment, set at the program's start, none with a GPU.
TEST(ShellStartUp, TheLastingChoicesAreTheSoftwarePathsOnlyWithoutAGpu) {
    // The flag is true for drawing in software. With false there must be nothing to set.
    EXPECT_TRUE(mirrovane::shell::lasting_environment_choices(false).empty());
    std::vector<std::pair<std::string, std::string>> choices;
    // Copied into plain pairs so that the whole list is compared at once, its order and any
    // additional choice included.
    for (const auto& choice : mirrovane::shell::lasting_environment_choices(true)) {
        choices.emplace_back(choice.name, choice.value);
    }
    EXPECT_EQ(choices,
              (std::vector<std::pair<std::string, std::string>>{{"GDK_GL", "disable"}, {"JSC_useDFGJIT", "false"}}));
}

// The refusal is taken in at once: the web process, started later, must
// inherit the vendor list as it was, set or not, and the window is made
// without changing the environment again.
TEST(ShellStartUp, TheEnvironmentIsAsItWasAfterEglIsRefusedAndTheWindowIsMade) {
    testing::TempHome home;
    home.environment().set("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    // Both starting states are tried, the variable unset and set. The cast gives the two entries
    // one common type, without which the list would not compile.
    for (const char* before : {static_cast<const char*>(nullptr), "/usr/share/glvnd/egl_vendor.d/50_mesa.json"}) {
        home.environment().set("__EGL_VENDOR_LIBRARY_FILENAMES",
                               before ? std::optional<std::string>(before) : std::nullopt);
        mirrovane::shell::refuse_egl_vendors_to_this_process();
        if (before) {
            EXPECT_STREQ(g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES"), before);
        } else {
            EXPECT_EQ(g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES"), nullptr);
        }
    }
    // Both are removed before the environment is recorded, so a shell that set either one while
    // being made would show up as a difference.
    home.environment().set("JSC_useDFGJIT", std::nullopt);
    home.environment().set("GDK_GL", std::nullopt);
    std::vector<std::string> before;
    // The entries are copied as text, because the pointers in environ may be replaced or changed
    // when a variable is set.
    for (char** entry = environ; *entry; ++entry) before.emplace_back(*entry);
    TestHost host;
    auto shell = std::make_unique<Shell>(host.table(), build_app_context(assets::embedded_asset_table()));
    // Waiting for the page takes in the start of the web process too, not just the making of the
    // window.
    ASSERT_TRUE(testing::wait_for_page(shell->web_view()));
    std::vector<std::string> after;
    for (char** entry = environ; *entry; ++entry) after.emplace_back(*entry);
    EXPECT_EQ(after, before);
}

TEST(ShellStartUp, ItsFirstFrameShowsThePagesColourBeforeThePageHasPainted) {
    testing::TempHome home;
    home.environment().set("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    TestHost host;
    auto shell = std::make_unique<Shell>(host.table(), build_app_context(assets::embedded_asset_table()));
    GtkWidget* window = GTK_WIDGET(shell->main_window());
    // A widget gets its frame clock only once it is realized, and the clock is needed below before
    // the event loop has run.
    ASSERT_TRUE(gtk_widget_get_realized(window));
    // Given to the paint callback by address. The window goes in; the picture comes out, once.
    struct FirstFrame {
        GtkWidget* window = nullptr;
        GdkPixbuf* pixels = nullptr;
    } first{window, nullptr};
    // Read back from the display right after GTK's first paint of the
    // window, long before a web process could have handed in a frame.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    const gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                                auto* first = static_cast<FirstFrame*>(data);
                                                GtkAllocation allocation;
                                                gtk_widget_get_allocation(first->window, &allocation);
                                                // Keeps the first picture only, and passes over a
                                                // paint made before the window has its real size.
                                                if (first->pixels || allocation.width < 100) return;
                                                first->pixels =
                                                    gdk_pixbuf_get_from_window(gtk_widget_get_window(first->window), 0,
                                                                               0, allocation.width, allocation.height);
                                            }),
                                            &first);
    ASSERT_TRUE(wait_until([&first] { return first.pixels != nullptr; }));
    // The callback points at a local variable, so it is disconnected as soon as the picture is
    // there.
    g_signal_handler_disconnect(clock, painted);

    const int width = gdk_pixbuf_get_width(first.pixels);
    const int height = gdk_pixbuf_get_height(first.pixels);
    const guchar* data = gdk_pixbuf_get_pixels(first.pixels);
    const int stride = gdk_pixbuf_get_rowstride(first.pixels);
    const int channels = gdk_pixbuf_get_n_channels(first.pixels);
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{width / 2, height / 2}, std::pair{width - 2, height - 2}}) {
        // A pixbuf stores single bytes in the order red, green, blue, with three or four to a
        // pixel. The position is therefore worked out from the row stride and the channel count,
        // unlike the 32-bit words that Pixels reads.
        const guchar* pixel =
            data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * channels;
        // Puts the three bytes together as 0xRRGGBB: 0x0B, 0x13 and 0x2B give 0x0B132B.
        const std::uint32_t colour = (pixel[0] << 16) | (pixel[1] << 8) | pixel[2];
        EXPECT_EQ(colour, 0x0B132Bu) << std::hex << colour << " at " << std::dec << x << "," << y;
    }
    // gdk_pixbuf_get_from_window returned a new picture that belongs to the test, so it is
    // released here.
    g_object_unref(first.pixels);
}

}  // namespace
}  // namespace mirrovane::shell

// The tests need their own main because GTK has to be initialised before any of them makes a
// window.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Unlike gtk_init, this returns false when there is no display and does not end the program
    // itself, so the hint can be printed and a failing exit code returned.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
