/*
 * Checks what Log writes to its file, how that file is rotated by size, and how repeated warnings
 * are held back. The file tests work in a directory named after the process id, so parallel runs
 * stay apart, and call OpenFile("") before they read the file back. The console level and the open
 * file are global state, which the fixture resets after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/core/log.h"

using namespace wt;
namespace fs = std::filesystem;

namespace {
std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
struct LogFileTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("wt_log_" + std::to_string(::getpid()));
    void SetUp() override {
        // Clears leftovers first, as process ids are reused and old lines would upset the counts.
        fs::remove_all(dir);
        fs::create_directories(dir);
        Log::SetConsoleLevel(Log::Level::Error);
    }
    void TearDown() override {
        // Lets go of the log file before its directory is removed.
        Log::OpenFile("");
        Log::SetConsoleLevel(Log::Level::Info);
        fs::remove_all(dir);
    }
};
}  // namespace

TEST_F(LogFileTest, EveryRunHasAHeaderAndEveryLineATime) {
    fs::path f = dir / "wrecktown.log";
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(Log::OpenFile(f.string()));
        Log::Warn("run " + std::to_string(run));
    }
    Log::OpenFile("");
    std::string text = Slurp(f);
    std::regex line(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (==== wrecktown run started|\[warning\] run \d))");
    int headers = 0, lines = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l); ++lines) {
        EXPECT_TRUE(std::regex_search(l, line)) << l;
        if (l.find("run started") != std::string::npos) ++headers;
    }
    EXPECT_EQ(headers, 2);
    // Two runs, each with a header and one warning, make 4. The second opening must therefore
    // append and not truncate.
    EXPECT_EQ(lines, 4);
}

TEST_F(LogFileTest, RotatesInsteadOfGrowingWithoutBound) {
    fs::path f = dir / "wrecktown.log";
    ASSERT_TRUE(Log::OpenFile(f.string(), 4096));
    // Each message has at least 38 characters, so 2000 of them exceed 76,000 bytes, over 18 times
    // the limit. That forces far more rotations than there are old files to keep.
    for (int i = 0; i < 2000; ++i) Log::Info("a line that repeats to fill the file " + std::to_string(i));
    Log::OpenFile("");
    EXPECT_LE(fs::file_size(f), 4096u);
    EXPECT_LE(fs::file_size(f.string() + ".1"), 4096u);
    EXPECT_TRUE(fs::exists(f.string() + ".2"));
    EXPECT_FALSE(fs::exists(f.string() + ".3")) << "two old files are kept, no more";
    EXPECT_NE(Slurp(f).find("fill the file 1999"), std::string::npos) << "the newest lines are in the file";
    // A device at the path is never appended to.
    EXPECT_FALSE(Log::OpenFile("/dev/null"));
}

TEST(LogTest, WarnOnceSaysEachCauseOnceAndCountsTheRest) {
    std::string cap;
    Log::SetCapture(&cap);
    for (int i = 0; i < 3000; ++i) Log::WarnOnce("test.cause.a", "body A has no collider");
    Log::WarnOnce("test.cause.b", "body B has no collider");
    Log::SetCapture(nullptr);
    // The count includes the first call, the one that was printed, so it equals the number of
    // calls.
    EXPECT_EQ(Log::OnceCount("test.cause.a"), 3000u);
    size_t n = 0;
    for (size_t at = cap.find("body A"); at != std::string::npos; at = cap.find("body A", at + 1)) ++n;
    EXPECT_EQ(n, 1u) << cap;
    EXPECT_NE(cap.find("body B"), std::string::npos);
}
