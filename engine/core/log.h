// Logging to standard error and, once opened, to a file.
#pragma once

#include <string>
#include <string_view>

namespace wt::Log {

enum class Level { Debug, Info, Warn, Error };

void Write(Level level, std::string_view msg);
inline void Debug(std::string_view m) { Write(Level::Debug, m); }
inline void Info(std::string_view m) { Write(Level::Info, m); }
inline void Warn(std::string_view m) { Write(Level::Warn, m); }
inline void Error(std::string_view m) { Write(Level::Error, m); }

// Opens (appends to) the log file; an empty path closes it.
bool OpenFile(const std::string& path);
// Lowest level written to standard error (the file gets everything from Debug up).
void SetConsoleLevel(Level level);
// Test hook: every line also goes here while set.
void SetCapture(std::string* sink);

}  // namespace wt::Log
