// The Windows process list's CSV rows and the image-name rule, from fixture
// text of the tool's output.

#include "core/launcher/windows/process_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace mirrovane::launcher::windows {
namespace {

// Builds one line of the list as five quoted fields: the image, the pid, the constants Console and
// 1, then the memory text. It adds no line ending, so a test that needs several lines appends its
// own, and it escapes nothing, so the arguments must not hold a quote.
std::string row(const std::string& image, const std::string& pid, const std::string& memory) {
    return "\"" + image + "\",\"" + pid + "\",\"Console\",\"1\",\"" + memory + "\"";
}

TEST(WindowsProcessRowsTest, MemoryColumnKeepsOnlyItsDigits) {
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    struct MemoryCase {
        std::string column;
        std::uint64_t bytes;
    };
    // The column counts KiB, so 1,234,567 gives 1,234,567 * 1024 = 1,264,196,608 bytes whichever
    // separator is used. A column without digits gives 0. 2^54 - 1 is the last count whose byte
    // total fits 64 bits; one more is held at the maximum, while digits that do not fit themselves
    // give 0. The no-break space literal is split because a hex escape would otherwise swallow the
    // digits after it.
    const std::vector<MemoryCase> cases{
        {"1,234,567 K", 1264196608},
        {"1.234.567 K", 1264196608},
        {"1 234 567 K", 1264196608},
        {"1\xC2\xA0"
         "234\xC2\xA0"
         "567 K",
         1264196608},  // a no-break space as the separator
        {"N/A", 0},
        {"", 0},
        {"18014398509481983 K", 18014398509481983ULL * 1024},
        {"18014398509481984 K", largest},  // 2^54 KiB is beyond 64 bits in bytes
        {"99999999999999999999 K", 0},     // the digits alone do not fit
    };
    for (const MemoryCase& entry : cases)
        EXPECT_EQ(row_memory_bytes(row("tool.exe", "42", entry.column)), entry.bytes) << entry.column;
}

TEST(WindowsProcessRowsTest, TheRowIsTheFirstLineHoldingThePidInQuotes) {
    // Pid 42 is also part of 4242 in the line before it, and has a second row after it. The lone
    // 0xFF byte is not valid UTF-8, so the row found holds U+FFFD in its place, and it comes back
    // without its line ending.
    const std::string output = row("other.exe", "4242", "1 K") + "\r\n" + row("tool\xFF.exe", "42", "2 K") + "\r\n" +
                               row("late.exe", "42", "3 K") + "\n";
    EXPECT_EQ(find_process_row(output, 42), row("tool\xEF\xBF\xBD.exe", "42", "2 K"));
    EXPECT_EQ(find_process_row(output, 4242), row("other.exe", "4242", "1 K"));
    EXPECT_EQ(find_process_row(output, 424), std::nullopt);
    EXPECT_EQ(find_process_row("INFO: No tasks are running which match the specified criteria.\r\n", 42), std::nullopt);
    EXPECT_EQ(row_image_name(row("Code.exe", "42", "1 K")), "Code.exe");
}

TEST(WindowsProcessRowsTest, ImageNameMustBeTheRecordedExecutablesFileName) {
    struct ImageCase {
        const char* image;
        const char* executable;
        bool matches;
    };
    // A recorded name without an extension is compared as if it ended in .exe, and a leading dot
    // alone does not count as an extension. Case is ignored, both slashes separate folders, and a
    // path ending in a separator has no file name to match.
    const std::vector<ImageCase> cases{
        {"tool.exe", "C:\\Apps\\Tool\\tool", true},
        {"TOOL.EXE", "c:/apps/Tool.exe", true},
        {"tool.exe", "tool.exe", true},
        {"tool.exe", "C:\\Apps\\tool.bat", false},
        {"msedge.exe", "C:\\Apps\\microsoft-edge.exe", false},
        {"tool.exe", "C:\\Apps\\tool.exe\\", false},
        {".hidden.exe", "C:\\Apps\\.hidden", true},
    };
    for (const ImageCase& entry : cases)
        EXPECT_EQ(image_name_matches(entry.image, entry.executable), entry.matches)
            << entry.image << " / " << entry.executable;

    const std::string output = row("tool.exe", "42", "1,024 K") + "\r\n";
    // This must be an ASSERT, because the next line dereferences the result. Pid and image have to
    // agree together: the last two checks change one of them each and find nothing.
    ASSERT_TRUE(match_listed_process(output, 42, "C:\\Apps\\tool"));
    EXPECT_EQ(match_listed_process(output, 42, "C:\\Apps\\tool")->memoryBytes, 1048576u);
    EXPECT_FALSE(match_listed_process(output, 42, "C:\\Apps\\other"));
    EXPECT_FALSE(match_listed_process(output, 43, "C:\\Apps\\tool"));
}

}  // namespace
}  // namespace mirrovane::launcher::windows
