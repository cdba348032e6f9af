// Pinning where the desktop's dock lists favourites (GNOME Shell's
// `favorite-apps`): a schema of the test's own is compiled into its home and
// GSettings keeps its values in a key file there, so the desktop of whoever
// runs the tests is never read or written. GIO reads its schema folders once
// per process; CTest runs each case in a process of its own.

#include "core/launcher/shortcuts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/dock.h"
#include "core/platform/lazy_library.h"
#include "core/platform/platform_testing.h"
#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::launcher {
namespace {

namespace fs = std::filesystem;
using Ids = std::vector<std::string>;

// What GNOME Shell declares for the key, and nothing more.
constexpr const char* shell_schema = R"(<schemalist>
  <schema id="org.gnome.shell" path="/org/gnome/shell/">
    <key name="favorite-apps" type="as">
      <default>['firefox-esr.desktop', 'org.gnome.Nautilus.desktop']</default>
    </key>
  </schema>
</schemalist>
)";

const Ids shipped_favourites{"firefox-esr.desktop", "org.gnome.Nautilus.desktop"};

class DockTest : public ::testing::Test {
protected:
    // Installs the dock's schema into the home when `with_schema`.
    void use_dock(bool with_schema) {
        home.environment().set("GSETTINGS_BACKEND", "keyfile");
        if (!with_schema) return;
        const fs::path schemas = home.root() / "schemas";
        testing::write_file(schemas / "org.gnome.shell.gschema.xml", shell_schema);
        const std::string compile = std::string("'") + GLIB_COMPILE_SCHEMAS + "' '" + schemas.string() + "'";
        ASSERT_EQ(std::system(compile.c_str()), 0);
        home.environment().set("GSETTINGS_SCHEMA_DIR", schemas.string());
    }

    CloneInstance stored_clone(const std::string& name) {
        CloneInstance clone;
        clone.id = uuid_v4();
        clone.name = name;
        clone.profileDirectoryPath = (home.root() / "profiles" / name).string();
        clone.shortcutPath = (home.data_home() / "applications" / "Mirrovane" / (name + ".desktop")).string();
        return clone;
    }

    fs::path key_file() const { return home.config_home() / "glib-2.0" / "settings" / "keyfile"; }

    testing::TempHome home;
};

TEST_F(DockTest, EntryIdsFollowTheFolderThatHoldsTheEntry) {
    const fs::path system_share = home.root() / "share";
    home.environment().set("XDG_DATA_DIRS", (home.root() / "other").string() + ":" + system_share.string());
    const fs::path applications = home.data_home() / "applications";
    struct Case {
        fs::path entry;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases{
        {applications / "Mirrovane" / "Work.desktop", "Mirrovane-Work.desktop"},
        {applications / "Work.desktop", "Work.desktop"},
        {applications / "Mirrovane" / ".." / "Mirrovane" / "Work Mail.desktop", "Mirrovane-Work Mail.desktop"},
        {system_share / "applications" / "Mirrovane" / "a" / "Work.desktop", "Mirrovane-a-Work.desktop"},
        {home.home() / "Desktop" / "Work.desktop", std::nullopt},
        {applications, std::nullopt},
        {applications / ".." / "Work.desktop", std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.entry.string());
        EXPECT_EQ(platform::program_entry_id(item.entry), item.id);
    }
}

TEST_F(DockTest, PinListsTheEntryInTheDockAndUnpinTakesItOut) {
    use_dock(true);
    const CloneInstance work = stored_clone("Work");
    EXPECT_EQ(platform::dock_favourites(), shipped_favourites);

    ASSERT_TRUE(pin_to_taskbar(work));
    EXPECT_TRUE(fs::exists(work.shortcutPath)) << "the missing main entry is written first";
    ASSERT_TRUE(pin_to_taskbar(work));
    Ids pinned = shipped_favourites;
    pinned.push_back("Mirrovane-Work.desktop");
    EXPECT_EQ(platform::dock_favourites(), pinned) << "listed once, after what was there";
    EXPECT_NE(testing::read_file(key_file()).find("Mirrovane-Work.desktop"), std::string::npos);

    // Listed, the clone counts as pinned even while its entry is gone.
    fs::remove(work.shortcutPath);
    EXPECT_TRUE(is_pinned_to_taskbar(work));

    unpin_from_taskbar(work);
    EXPECT_EQ(platform::dock_favourites(), shipped_favourites);
    EXPECT_FALSE(is_pinned_to_taskbar(work));
    unpin_from_taskbar(work);  // unpinning what is not listed changes nothing
    EXPECT_EQ(platform::dock_favourites(), shipped_favourites);
}

// A rename writes the main entry under a new file name; the dock's favourite
// follows it and keeps its place, and a clone that was not listed stays out.
TEST_F(DockTest, ARenamedEntryKeepsItsPlaceInTheDock) {
    use_dock(true);
    const CloneInstance work = stored_clone("Work");
    const CloneInstance mail = stored_clone("Mail");
    ASSERT_TRUE(pin_to_taskbar(work));
    ASSERT_TRUE(platform::add_dock_favourite("org.gnome.Terminal.desktop"));

    CloneInstance renamed = work;
    renamed.shortcutPath = (home.data_home() / "applications" / "Mirrovane" / "Office.desktop").string();
    follow_renamed_entry_in_dock(work, renamed);
    EXPECT_EQ(platform::dock_favourites(), (Ids{"firefox-esr.desktop", "org.gnome.Nautilus.desktop",
                                                "Mirrovane-Office.desktop", "org.gnome.Terminal.desktop"}));

    CloneInstance mail_renamed = mail;
    mail_renamed.shortcutPath = (home.data_home() / "applications" / "Mirrovane" / "Post.desktop").string();
    follow_renamed_entry_in_dock(mail, mail_renamed);
    EXPECT_EQ(platform::dock_favourites()->size(), 4u) << "an entry the dock did not list is not added";
}

TEST_F(DockTest, AnEntryOutsideTheProgramFoldersIsNeverListed) {
    use_dock(true);
    CloneInstance work = stored_clone("Work");
    work.shortcutPath = (home.root() / "elsewhere" / "Work.desktop").string();
    ASSERT_TRUE(pin_to_taskbar(work));
    EXPECT_TRUE(fs::exists(work.shortcutPath));
    EXPECT_EQ(platform::dock_favourites(), shipped_favourites);
}

// Without the schema, or without GIO itself, there is no dock: pin and unpin
// keep to the main entry, as on any desktop without pinned items.
TEST_F(DockTest, WithoutTheSchemaOrGioTheMainEntryAloneCounts) {
    for (const bool gio_missing : {false, true}) {
        SCOPED_TRACE(gio_missing ? "no GIO" : "no schema");
        use_dock(false);
        if (gio_missing)
            platform::testing::set_lazy_library_file_override(platform::LazyLibrary::Gio, "libmirrovane-absent.so.0");
        const CloneInstance work = stored_clone(gio_missing ? "Mail" : "Work");
        EXPECT_EQ(platform::dock_favourites(), std::nullopt);
        ASSERT_TRUE(pin_to_taskbar(work));
        EXPECT_TRUE(is_pinned_to_taskbar(work));
        unpin_from_taskbar(work);
        EXPECT_TRUE(is_pinned_to_taskbar(work)) << "the main entry still counts";
        fs::remove(work.shortcutPath);
        EXPECT_FALSE(is_pinned_to_taskbar(work));
        EXPECT_FALSE(fs::exists(key_file()));
        platform::testing::set_lazy_library_file_override(platform::LazyLibrary::Gio, std::nullopt);
    }
}

}  // namespace
}  // namespace mirrovane::launcher
