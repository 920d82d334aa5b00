// The key-value preferences store: integers and strings in SQLite, written through at every set.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wt {

class PrefsStore {
public:
    // ":memory:" for a throw-away store. A file that cannot be opened or read as a store is moved
    // aside (PATH.corrupt-N) with a log line and a fresh one is created in its place.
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

    const std::string& path() const { return path_; }
    // True when the store fell back to memory because even a fresh file could not be made.
    bool inMemoryFallback() const { return memoryFallback_; }
    std::string recoveredFrom() const { return recoveredFrom_; }

private:
    struct Impl;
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
