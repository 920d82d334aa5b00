#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/prefs.h"

using namespace wt;
namespace fs = std::filesystem;

namespace {
fs::path TempPath(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("wt_prefs_" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p / "prefs.sqlite3";
}
}  // namespace

TEST(PrefsTest, IntsStringsHasKeyDeleteAll) {
    PrefsStore s(":memory:");
    EXPECT_EQ(s.GetInt("playerMoney", -1), -1);
    EXPECT_FALSE(s.HasKey("playerMoney"));
    s.SetInt("playerMoney", 500);
    s.SetString("car0", "True");
    EXPECT_EQ(s.GetInt("playerMoney", -1), 500);
    EXPECT_EQ(s.GetString("car0", "false"), "True");
    // A key holds one kind at a time; reading the other kind gives the default.
    EXPECT_EQ(s.GetInt("car0", 7), 7);
    s.SetString("playerMoney", "x");
    EXPECT_EQ(s.GetInt("playerMoney", -1), -1);
    s.DeleteAll();
    EXPECT_FALSE(s.HasKey("car0"));
    // Keys are data, never SQL.
    s.SetString("k'); DROP TABLE prefs; --", "v");
    EXPECT_EQ(s.GetString("k'); DROP TABLE prefs; --"), "v");
}

TEST(PrefsTest, SurvivesReopen) {
    fs::path p = TempPath("reopen");
    {
        PrefsStore s(p.string());
        s.SetInt("cMission", 4);
        s.SetString("car2", "True");
    }
    PrefsStore s(p.string());
    EXPECT_EQ(s.GetInt("cMission", 1), 4);
    EXPECT_EQ(s.GetString("car2"), "True");
    EXPECT_TRUE(s.recoveredFrom().empty());
}

TEST(PrefsTest, CorruptFileIsMovedAsideAndReplaced) {
    fs::path p = TempPath("corrupt");
    std::ofstream(p, std::ios::binary) << std::string(4096, '\x5a');
    std::string log;
    Log::SetCapture(&log);
    PrefsStore s(p.string());
    Log::SetCapture(nullptr);
    EXPECT_FALSE(s.inMemoryFallback());
    ASSERT_FALSE(s.recoveredFrom().empty());
    EXPECT_TRUE(fs::exists(s.recoveredFrom())) << "the bad file is kept for inspection";
    EXPECT_NE(log.find("moved aside"), std::string::npos) << log;
    s.SetInt("cMusic", 3);
    PrefsStore again(p.string());
    EXPECT_EQ(again.GetInt("cMusic", 10), 3);
}
