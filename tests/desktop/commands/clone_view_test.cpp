// The view of one clone as the page receives it.

#include "desktop/commands/clone_view.h"

#include <gtest/gtest.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/models/clone_instance_json.h"
#include "core/models/status_json.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::commands {
namespace {

namespace fs = std::filesystem;
using mirrovane::testing::TempHome;
using mirrovane::testing::write_file;

// The paths point into the temporary home, but nothing is created there. Each test writes just the
// files whose presence it wants to see in the view.
CloneInstance clone_in(const TempHome& home) {
    CloneInstance clone;
    clone.id = uuid_v4();
    clone.name = "Work";
    clone.sourceAppName = "Sample";
    clone.sourceAppPath = "/usr/bin/sample";
    clone.profileDirectoryPath = (home.root() / "profiles" / "Work").string();
    clone.shortcutPath = (home.root() / "menu" / "Work.desktop").string();
    clone.iconPngPath = (home.root() / "icons" / "work.png").string();
    clone.createdAt = Timestamp{1700000000, 0};
    return clone;
}

// The content is not checked for being an image. What decides is whether the path leads to a file
// that can be read.
TEST(CloneView, TheIconBecomesADataUrlOfWhateverTheFileHolds) {
    TempHome home;
    const fs::path icons = home.root() / "icons";
    write_file(icons / "empty.png", "");
    write_file(icons / "one.png", "a");
    write_file(icons / "two.png", "ab");
    // The length is given and the hexadecimal escape ends before the P, which makes four bytes:
    // 0x89, P, N and G.
    write_file(icons / "three.png", std::string("\x89PNG", 4));
    // A folder with the name of an image must give no URL, the same as a missing file.
    fs::create_directories(icons / "folder.png");
    fs::create_symlink(icons / "two.png", icons / "link.png");
    // One, two and four bytes cover the padding of base64: "a" gives YQ==, "ab" gives YWI= and the
    // four bytes give iVBORw==. An empty file still gives the bare prefix, which sets it apart
    // from a missing one. The link gives the content of its target.
    const struct {
        std::string path;
        std::optional<std::string> url;
    } rows[] = {
        {"", std::nullopt},
        {(icons / "missing.png").string(), std::nullopt},
        {(icons / "folder.png").string(), std::nullopt},
        {(icons / "empty.png").string(), "data:image/png;base64,"},
        {(icons / "one.png").string(), "data:image/png;base64,YQ=="},
        {(icons / "two.png").string(), "data:image/png;base64,YWI="},
        {(icons / "three.png").string(), "data:image/png;base64,iVBORw=="},
        {(icons / "link.png").string(), "data:image/png;base64,YWI="},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        CloneInstance clone = clone_in(home);
        clone.iconPngPath = row.path;
        EXPECT_EQ(build_clone_view(clone).iconDataUrl, row.url);
    }
}

TEST(CloneView, CountsAsPinnedWhenItsMainShortcutExists) {
    TempHome home;
    const CloneInstance clone = clone_in(home);
    EXPECT_FALSE(build_clone_view(clone).isPinned);
    // The header line is enough, as the file's presence decides and not what it says.
    write_file(clone.shortcutPath, "[Desktop Entry]\n");
    const CloneView view = build_clone_view(clone);
    EXPECT_TRUE(view.isPinned);
    EXPECT_TRUE(view.storage.shortcutExists);
    EXPECT_FALSE(view.runtime.isRunning);
    // The record passes into the view unchanged.
    EXPECT_EQ(view.clone, clone);
}

// The three nested parts are written by their own writers and pasted in, so this test fixes the
// outer frame: its keys, their order and the compact form.
TEST(CloneView, ItsJsonCarriesTheRecordAsStoredWithNullsForWhatIsAbsent) {
    TempHome home;
    const CloneInstance clone = clone_in(home);
    write_file(clone.iconPngPath, "ab");
    const CloneView view = build_clone_view(clone);

    json::Writer record(json::Layout::Compact);
    clone_instance_to_json(clone, record);
    json::Writer runtime(json::Layout::Compact);
    runtime_status_to_json(view.runtime, runtime);
    json::Writer storage(json::Layout::Compact);
    storage_breakdown_to_json(view.storage, storage);
    const std::string expected = R"({"clone":)" + record.text() + R"(,"runtime":)" + runtime.text() + R"(,"storage":)" +
                                 storage.text() + R"(,"isPinned":false,"iconDataUrl":"data:image/png;base64,YWI="})";
    EXPECT_EQ(respond_clone_view(view), expected);
    // Absent values are written as null and their keys are kept.
    EXPECT_NE(record.text().find(R"("webUrl":null)"), std::string::npos);
    EXPECT_NE(record.text().find(R"("lastLaunchedAt":null)"), std::string::npos);
    // In a list each view has exactly the text it has alone, joined by commas without spaces.
    EXPECT_EQ(respond_clone_views({view, view}), "[" + expected + "," + expected + "]");
    EXPECT_EQ(respond_clone_views({}), "[]");

    CloneView without_icon = view;
    without_icon.iconDataUrl.reset();
    // The closing brace in the search text also proves that iconDataUrl is the last key.
    EXPECT_NE(respond_clone_view(without_icon).find(R"("iconDataUrl":null})"), std::string::npos);
}

}  // namespace
}  // namespace mirrovane::commands
