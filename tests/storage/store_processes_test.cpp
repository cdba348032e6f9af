// The store shared by two real processes: one holding the lock, and two
// changing the store at once while one of them is killed mid-way.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/clone_store.h"
#include "core/storage/launch_record.h"
#include "core/storage/store_change.h"
#include "tests/helpers/piped_process.h"
#include "tests/helpers/store_seed.h"
#include "tests/helpers/temp_home.h"
#include "tests/storage/store_fixture.h"

namespace mirrovane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::sample_clone;

// A store_worker with a pipe on its standard input and one on its output.
class Worker : public testing::PipedProcess {
public:
    explicit Worker(const std::vector<std::string>& arguments) : PipedProcess(with_program(arguments)) {}

private:
    static std::vector<std::string> with_program(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{STORE_WORKER};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }
};

class StoreProcesses : public ::testing::Test {
protected:
    testing::TempHome home;
    fs::path root = home.data_root();
};

TEST_F(StoreProcesses, AnotherProcessHoldingTheLockMakesAChangeBusyUntilItLetsGoOrDies) {
    const CloneInstance work = sample_clone("Work");
    ASSERT_TRUE(testing::store_clones(root, {work}));

    Worker holder({"hold", root.string()});
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.next_line(), "locked");
    const auto busy = record_clone_launch(root, work.id, 200ms);
    ASSERT_FALSE(busy);
    EXPECT_THAT(core_error_message(busy.error()),
                ::testing::StrEq("IO error: the store is busy: another process kept it locked for 200 ms"));
    holder.close_input();
    EXPECT_EQ(holder.wait(), 0);
    ASSERT_TRUE(record_clone_launch(root, work.id, 200ms));

    // A holder that dies never leaves the store locked.
    Worker dying({"hold", root.string()});
    ASSERT_EQ(dying.next_line(), "locked");
    dying.kill();
    EXPECT_EQ(dying.wait(), 128 + SIGKILL);
    ASSERT_TRUE(record_clone_launch(root, work.id, 200ms));
    EXPECT_EQ(load_clones(root).value()[0].launchCount, 2u);
}

// What one worker reported as completed.
struct Completed {
    std::set<std::string> appended;  // clone ids
    std::size_t launches = 0;
    bool ended_with_error = false;

    void take(const std::string& line) {
        std::istringstream words(line);
        std::string kind;
        std::string round;
        std::string id;
        words >> kind >> round >> id;
        if (kind == "append") appended.insert(id);
        else if (kind == "launch") ++launches;
        else ended_with_error = true;
    }
};

unsigned test_seed() {
    if (const char* fixed = std::getenv("MIRROVANE_STORE_TEST_SEED")) return static_cast<unsigned>(std::stoul(fixed));
    return std::random_device{}();
}

// Two processes append clones and record launches of one shared clone, each
// through the locked change; one of them is killed at a random moment (the
// seed is printed; MIRROVANE_STORE_TEST_SEED repeats a run). Afterwards the
// file parses, every completed append is there once, and the shared launch
// count is the number of completed launches, plus at most the one change the
// killed process had in flight.
TEST_F(StoreProcesses, NoCompletedChangeIsLostWhenAProcessIsKilledMidway) {
    const unsigned seed = test_seed();
    std::printf("store crash test seed: %u\n", seed);
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);
    constexpr int rounds = 150;
    const int kill_after_lines = std::uniform_int_distribution<int>(1, 2 * rounds - 1)(random);
    const auto kill_delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random));

    const CloneInstance shared = sample_clone("Shared");
    ASSERT_TRUE(testing::store_clones(root, {shared}));
    const std::string shared_id = uuid_to_string(shared.id);
    Worker victim({"rounds", root.string(), "victim", std::to_string(rounds), shared_id});
    Worker survivor({"rounds", root.string(), "survivor", std::to_string(rounds), shared_id});
    ASSERT_TRUE(victim.started() && survivor.started());

    Completed by_survivor;
    std::thread drain([&] {
        while (auto line = survivor.next_line()) by_survivor.take(*line);
    });
    Completed by_victim;
    for (int read = 0; read < kill_after_lines; ++read) {
        auto line = victim.next_line();
        if (!line) break;
        by_victim.take(*line);
    }
    std::this_thread::sleep_for(kill_delay);
    victim.kill();
    // Lines written before the kill are completed changes too.
    while (auto line = victim.next_line()) by_victim.take(*line);
    // A kill drawn late in the run may come after the victim's last round.
    const int victim_status = victim.wait();
    EXPECT_TRUE(victim_status == 128 + SIGKILL || victim_status == 0) << victim_status;
    drain.join();
    EXPECT_EQ(survivor.wait(), 0);
    ASSERT_FALSE(by_survivor.ended_with_error);
    ASSERT_FALSE(by_victim.ended_with_error);
    ASSERT_EQ(by_survivor.appended.size(), static_cast<std::size_t>(rounds));
    ASSERT_EQ(by_survivor.launches, static_cast<std::size_t>(rounds));

    const auto clones = load_clones(root);
    ASSERT_TRUE(clones) << core_error_message(clones.error());
    std::map<std::string, int> stored;
    std::uint64_t shared_count = 0;
    for (const CloneInstance& clone : *clones) {
        ++stored[uuid_to_string(clone.id)];
        if (clone.id == shared.id) shared_count = clone.launchCount;
    }
    for (const auto& [id, copies] : stored) EXPECT_EQ(copies, 1) << id;
    for (const std::string& id : by_survivor.appended) EXPECT_EQ(stored.count(id), 1u) << "survivor's " << id;
    for (const std::string& id : by_victim.appended) EXPECT_EQ(stored.count(id), 1u) << "victim's " << id;

    // Stored beyond what was reported: only the change in flight at the kill.
    const auto unreported_appends = static_cast<long long>(clones->size()) - 1 -
                                    static_cast<long long>(by_survivor.appended.size() + by_victim.appended.size());
    const auto unreported_launches =
        static_cast<long long>(shared_count) - static_cast<long long>(by_survivor.launches + by_victim.launches);
    EXPECT_GE(unreported_appends, 0);
    EXPECT_GE(unreported_launches, 0);
    EXPECT_LE(unreported_appends + unreported_launches, 1)
        << "appends " << unreported_appends << ", launches " << unreported_launches;

    // The store is not left locked: a change goes through at once.
    ASSERT_TRUE(record_clone_launch(root, shared.id, 1000ms));
}

}  // namespace
}  // namespace mirrovane
