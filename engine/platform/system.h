// What the operating system tells the game about its user: the system language.
#pragma once

#include <string>
#include <string_view>

namespace wt::platform {

// The device's language as a language name: "Russian" or "English". Read from the locale
// environment (LC_ALL, then LC_MESSAGES, then LANG; the first one set wins).
std::string SystemLanguage();

// Language name of a POSIX locale ("ru_RU.UTF-8", "ru", "ru_UA@latin" -> "Russian"); anything
// else, including "C", "POSIX" and an empty text, is "English".
std::string LanguageFromLocale(std::string_view locale);

// Makes SystemLanguage return `name` (tests, automation). An empty name goes back to the
// environment. Every new engine starts without an override.
void SetSystemLanguage(std::string name);

}  // namespace wt::platform
