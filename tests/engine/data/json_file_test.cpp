/*
 * Checks the two gates that data files pass on their way in: ParseJson, which turns text into a
 * JSON value, and ReadDataFile, which reads a path up to a size limit. Both report failure by
 * throwing DataError, so small helpers turn the exception into its message and the tests search
 * that message for a fragment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/errors.h"
#include "engine/data/json_file.h"

using namespace wt;
namespace fs = std::filesystem;

namespace {
// Returns an empty string when the text parses, so the same helper serves for inputs that must
// fail and inputs that must pass.
std::string ParseError(const std::string& text) {
    try {
        data::ParseJson(text, "f.json");
    } catch (const DataError& e) {
        return e.what();
    }
    return "";
}
std::string ReadError(const std::string& path) {
    try {
        data::ReadDataFile(path, 1000);
    } catch (const DataError& e) {
        return e.what();
    }
    return "";
}
// Nested(3) gives "[[[]]]", so the argument equals the number of open levels at the middle.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }
}  // namespace

TEST(JsonFile, RefusesWhatTheLibraryWouldAcceptOrCrashOn) {
    struct Case {
        std::string text, fragment;
    };
    const Case cases[] = {
        {R"({"p": [1e400, 0, 0]})", "f.json: at line 1, column 12: number too large"},
        {R"({"p": [-1e400]})", "number too large"},
        {R"({"a": 1, "a": 2})", "f.json: at a: duplicate key \"a\""},
        {R"({"objects": [{"name": "x"}, {"name": "y", "tag": "t", "name": "z"}]})", "at objects[1].name: duplicate key"},
        {"{\n  \"a\": 1,\n  \"b\": }", "at line 3, column 8: invalid JSON"},
        {Nested(100000), "nested deeper than 256 levels"},
        {"{\"a\": " + Nested(300) + "}", "at a[0][0]"},
        {"", "invalid JSON"},
    };
    for (const Case& c : cases) {
        std::string e = ParseError(c.text);
        EXPECT_NE(e.find(c.fragment), std::string::npos) << c.text.substr(0, 60) << " -> " << e;
    }
    // The same key in different objects is fine, and so is the deepest nesting allowed.
    EXPECT_EQ(ParseError(R"([{"a": 1}, {"a": 2, "b": {"a": 3}}])"), "");
    EXPECT_EQ(ParseError(Nested(256)), "");
    EXPECT_EQ(data::ParseJson(R"({"x": [1, 2.5, "s"]})", "f")["x"][1].get<double>(), 2.5);
}

TEST(JsonFile, ReadsOnlySmallRegularFiles) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("wt_jsonfile_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub.json");
    std::ofstream(dir / "ok.json") << "[1]";
    std::ofstream(dir / "big.json") << std::string(2000, ' ');
    // The link points at itself, so following it never reaches a file and the open fails.
    fs::create_symlink(dir / "loop.json", dir / "loop.json");
    // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so a
    // reader that did that would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    EXPECT_EQ(data::ReadDataFile((dir / "ok.json").string(), 1000), "[1]");
    struct Case {
        std::string path, fragment;
    };
    const Case cases[] = {
        {(dir / "sub.json").string(), "is a directory"},
        {(dir / "big.json").string(), "file too large (2000 bytes; at most 1000)"},
        {(dir / "loop.json").string(), "cannot open file: Too many levels of symbolic links"},
        {(dir / "fifo.json").string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {(dir / (std::string(300, 'n') + ".json")).string(), "cannot open file: File name too long"},
        {(dir / "missing.json").string(), "cannot open file: No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string e = ReadError(c.path);
        EXPECT_NE(e.find(c.fragment), std::string::npos) << c.path << " -> " << e;
    }
    fs::remove_all(dir);
}
