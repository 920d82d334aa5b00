// Reading data files safely: a size cap, regular files only, and a JSON parser that refuses
// what would otherwise be silently accepted or blow up later (duplicate keys, deep nesting,
// numbers beyond a double). Every failure is a DataError naming the file and the place.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace wt::data {

// Data files are small; anything bigger is a mistake (or /dev/zero).
inline constexpr size_t kMaxDataFileBytes = 32u << 20;
// JSON nesting (arrays and objects). Scene hierarchies stay far below; the cap keeps every
// recursive walk of a parsed file (loader, printing, destruction) well inside the stack.
inline constexpr int kMaxJsonDepth = 256;

// Reads a whole regular file of at most maxBytes. Throws DataError ("is a directory",
// "not a regular file", "larger than ...", "cannot open file: <reason>").
std::string ReadDataFile(const std::string& path, size_t maxBytes = kMaxDataFileBytes);

// Parses JSON text. Syntax errors and numbers out of range name the line and column;
// duplicate keys and nesting deeper than kMaxJsonDepth name the JSON path. Throws DataError.
nlohmann::json ParseJson(std::string_view text, const std::string& file);

// ReadDataFile + ParseJson.
nlohmann::json ReadJsonFile(const std::string& path);

// A JSON value as text for a message, cut to at most maxChars.
std::string Excerpt(const nlohmann::json& v, size_t maxChars = 200);

}  // namespace wt::data
