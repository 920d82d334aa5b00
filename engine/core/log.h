// Logging to standard error and, once opened, to a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wt::Log {

enum class Level { Debug, Info, Warn, Error };

void Write(Level level, std::string_view msg);
inline void Debug(std::string_view m) { Write(Level::Debug, m); }
inline void Info(std::string_view m) { Write(Level::Info, m); }
inline void Warn(std::string_view m) { Write(Level::Warn, m); }
inline void Error(std::string_view m) { Write(Level::Error, m); }
// Writes a warning the first time `cause` is seen in this process; later calls only count.
// For conditions that would otherwise repeat every frame. Returns true when it wrote.
bool WarnOnce(std::string_view cause, std::string_view msg);
// How many times WarnOnce saw `cause` (test hook).
size_t OnceCount(std::string_view cause);

// Opens (appends to) the log file and writes a header line for this run; an empty path closes
// it. Each file line starts with the local date and time. A file past maxBytes is rotated to
// PATH.1 (PATH.1 to PATH.2, the older one dropped), at opening and while running.
inline constexpr size_t kDefaultMaxFileBytes = 1u << 20;
bool OpenFile(const std::string& path, size_t maxBytes = kDefaultMaxFileBytes);
// Lowest level written to standard error (the file gets everything from Debug up).
void SetConsoleLevel(Level level);
// Test hook: every line also goes here while set.
void SetCapture(std::string* sink);

}  // namespace wt::Log
