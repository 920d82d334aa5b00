// The key-value preferences store: integers and strings in SQLite, written through at every set.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wt {

class PrefsStore {
public:
    // ":memory:" for a throw-away store. Only a regular file that SQLite reports as corrupt or not
    // a database is moved aside (PATH.corrupt-N) and replaced. Any other failure (full disk, a
    // lock, no permission, a directory or device at the path) leaves the file untouched: the store
    // runs on memory (starting from the file's values when it can still read them), says so
    // once, and tries the file again at the next writes.
    explicit PrefsStore(const std::string& path = ":memory:");
    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    int GetInt(std::string_view key, int def = 0) const;
    std::string GetString(std::string_view key, std::string_view def = "") const;
    void SetInt(std::string_view key, int value);
    void SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();
    // Raw value for automation: "int:5", "string:abc" or nothing.
    std::optional<std::string> Describe(std::string_view key) const;
    // Every key with its Describe() text, in key order (recordings, state hashes).
    std::vector<std::pair<std::string, std::string>> All() const;

    const std::string& path() const { return path_; }
    // True while the file could not be opened and the store runs on memory.
    bool inMemoryFallback() const { return memoryFallback_; }
    std::string recoveredFrom() const { return recoveredFrom_; }
    // Changes not yet in the file (a write failed: disk full, store locked ...). They are read
    // back as set and written with the next successful write; Flush() tries now.
    size_t unsavedChanges() const;
    bool Flush();

private:
    struct Impl;
    bool TryFile(bool first);
    std::unique_ptr<Impl> impl_;
    std::string path_;
    bool memoryFallback_ = false;
    std::string recoveredFrom_;
};

// Facade over the current engine's store.
namespace Prefs {
int GetInt(std::string_view key, int def = 0);
std::string GetString(std::string_view key, std::string_view def = "");
void SetInt(std::string_view key, int value);
void SetString(std::string_view key, std::string_view value);
bool HasKey(std::string_view key);
void DeleteKey(std::string_view key);
void DeleteAll();
}  // namespace Prefs

}  // namespace wt
