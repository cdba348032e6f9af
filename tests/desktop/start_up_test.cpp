// The platform pieces of the desktop start-up: the configuration thread with
// its own stack size, and loading a module with its reason when it fails.

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>

#include "core/platform/module.h"
#include "core/platform/platform.h"
#include "core/platform/thread.h"
#include "tests/helpers/temp_home.h"

namespace mirrovane::platform {
namespace {

// Runs run_on_new_thread and load_module against the real thread library and loader, in success
// and in failure. The thread tests hand over work that writes to their locals by reference and
// read those after the call, so they rely on the work having ended by then. Failures are told
// apart by the error's kind or by the name its text contains.
constexpr std::size_t eight_mebibytes = std::size_t{8} * 1024 * 1024;

TEST(ConfigurationThread, RunsTheWorkWithTheRequestedStackAndName) {
    std::size_t stack_size = 0;
    char name[32] = {};
    const auto ran = run_on_new_thread(eight_mebibytes, "mirrovane-configuration", [&] {
        pthread_attr_t attributes;
        // Asks the running thread for its real attributes, not the requested ones. A failed
        // assertion leaves only the lambda, and stack_size then stays 0.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        pthread_getname_np(pthread_self(), name, sizeof name);
    });
    ASSERT_TRUE(ran.has_value());
    // At least, not exactly: the system may round a stack size up.
    EXPECT_GE(stack_size, eight_mebibytes);
    // Linux keeps 15 characters of a thread name plus the closing nul, so the longer name arrives
    // cut.
    EXPECT_STREQ(name, "mirrovane-confi");
}

TEST(ConfigurationThread, ReportsAThreadTheSystemRefusesWithItsReason) {
    bool ran = false;
    // More stack than the address space holds.
    const auto refused = run_on_new_thread(std::size_t{1} << 50, "too-large", [&] { ran = true; });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ThreadError::Kind::NotCreated);
    EXPECT_NE(refused.error().os_code, 0);
    EXPECT_FALSE(os_error_text(refused.error().os_code).empty());
    EXPECT_FALSE(ran);
}

TEST(ConfigurationThread, ReportsWorkThatEndsByAnException) {
    // An exception that left a thread's function would end the whole process, so it has to be
    // caught on that thread and come back as an error.
    const auto ended = run_on_new_thread(eight_mebibytes, "throws", [] { throw std::runtime_error("broken"); });
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().kind, ThreadError::Kind::EndedAbnormally);
}

TEST(ModuleLoading, FailuresCarryTheLoadersReason) {
    testing::TempHome home;
    const auto missing = load_module(home.root() / "absent-module.so");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("absent-module.so"), std::string::npos) << missing.error();

    const auto not_a_module = home.root() / "text-module.so";
    // This file exists, so the loader gets as far as its content and refuses that, unlike the
    // absent path above.
    testing::write_file(not_a_module, "not an ELF file\n");
    const auto refused = load_module(not_a_module);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("text-module.so"), std::string::npos) << refused.error();
}

TEST(ModuleLoading, ASystemLibraryGivesItsSymbolsAndNamesTheMissingOnes) {
    const auto library = load_module("libm.so.6");
    ASSERT_TRUE(library.has_value()) << library.error();
    const auto cosine = library->symbol("cos");
    ASSERT_TRUE(cosine.has_value());
    // The symbol is a bare address, so the cast must match the C signature of cos; the cosine of 0
    // is exactly 1, which allows a plain comparison.
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(*cosine)(0.0), 1.0);
    const auto missing = library->symbol("mirrovane_no_such_symbol");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("mirrovane_no_such_symbol"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace mirrovane::platform
