// The libraries loaded on first use: the files the build found load, and a
// library that cannot be loaded becomes each module's own failure, or, where
// a module has none, ends the program with a message naming the library
// instead of calling through a null address.

#include "core/platform/lazy_library.h"
#include "core/platform/platform_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/icon/picture_codecs.h"
#include "core/storage/clone_archive.h"
#include "core/text/unicode.h"
#include "core/text/uuid.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane {
namespace {

namespace fs = std::filesystem;
using platform::LazyLibrary;

constexpr const char* absent_file = "libmirrovane-absent.so.0";

// The library is looked for under a file name that no system has.
class MissingLibrary {
public:
    explicit MissingLibrary(LazyLibrary library) : library_(library) {
        platform::testing::set_lazy_library_file_override(library_, absent_file);
    }
    ~MissingLibrary() { platform::testing::set_lazy_library_file_override(library_, std::nullopt); }
    MissingLibrary(const MissingLibrary&) = delete;
    MissingLibrary& operator=(const MissingLibrary&) = delete;

private:
    LazyLibrary library_;
};

TEST(LazyLibraries, TheFilesFoundByTheBuildLoad) {
    for (const LazyLibrary library :
         {LazyLibrary::Zip, LazyLibrary::Png, LazyLibrary::Jpeg, LazyLibrary::Unicode, LazyLibrary::Gio}) {
        SCOPED_TRACE(static_cast<int>(library));
        EXPECT_EQ(platform::lazy_library_failure(library), std::nullopt);
    }
}

TEST(LazyLibraries, AMissingLibraryIsTheModulesOwnError) {
    testing::TempHome home;
    CloneInstance clone;
    clone.id = parse_uuid("1a2b3c4d-0000-4000-8000-000000000001").value();
    clone.name = "Work";
    clone.profileDirectoryPath = (home.root() / "profile").string();
    const fs::path archive = home.root() / "in" / "work.zip";
    testing::write_file(archive, "PK\x05\x06 not really an archive");
    const fs::path exported = home.root() / "out" / "work.zip";

    struct Case {
        const char* what;
        LazyLibrary library;
        std::function<Result<void>()> use;
        CoreErrorKind kind;
    };
    const auto as_void = [](const auto& result) -> Result<void> {
        if (!result) return unexpected(result.error());
        return {};
    };
    const Case cases[] = {
        {"export", LazyLibrary::Zip, [&] { return as_void(export_clone_archive(clone, exported)); },
         CoreErrorKind::Archive},
        {"import", LazyLibrary::Zip, [&] { return as_void(import_clone_archive(archive, home.data_root())); },
         CoreErrorKind::Archive},
        {"PNG decoding", LazyLibrary::Png,
         [&] { return as_void(icon::decode_png(std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR")); },
         CoreErrorKind::OperationFailed},
        {"PNG encoding", LazyLibrary::Png, [&] { return as_void(icon::encode_png(icon::RgbaCanvas(2, 2))); },
         CoreErrorKind::OperationFailed},
        {"JPEG decoding", LazyLibrary::Jpeg, [&] { return as_void(icon::decode_jpeg("\xFF\xD8\xFF\xE0 JFIF")); },
         CoreErrorKind::OperationFailed},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        const MissingLibrary missing(entry.library);
        const Result<void> used = entry.use();
        ASSERT_FALSE(used);
        EXPECT_EQ(used.error().kind, entry.kind);
        EXPECT_NE(core_error_message(used.error()).find(absent_file), std::string::npos)
            << core_error_message(used.error());
    }
    // Nothing was begun: neither the output's folder nor a new clone.
    EXPECT_FALSE(fs::exists(exported.parent_path()));
    EXPECT_FALSE(fs::exists(home.data_root() / "clones.json"));
}

TEST(LazyLibraries, WithoutAFailurePathTheProgramEndsNamingTheLibrary) {
    // A fresh process: this one may have called into the real library already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const MissingLibrary missing(LazyLibrary::Unicode);
    EXPECT_EXIT((void)text::to_lower("\xC3\x89T\xC3\x89"), ::testing::ExitedWithCode(127),
                "mirrovane: cannot load libmirrovane-absent\\.so\\.0, needed for Unicode text: "
                "libmirrovane-absent\\.so\\.0: cannot open shared object file");
}

}  // namespace
}  // namespace mirrovane
