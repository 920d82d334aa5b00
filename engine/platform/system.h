// What the operating system tells the game about its user: the system language.
#pragma once

#include <string>
#include <string_view>

namespace wt::platform {

// The device's language as an English language name ("English", "Russian", "German", ...; a
// language the table does not know is "Unknown"). Read from the locale environment (LC_ALL,
// then LC_MESSAGES, then LANG; the first one set wins); nothing set is the C locale, English.
std::string SystemLanguage();

// Language name of a POSIX locale by its ISO 639-1 code ("ru_RU.UTF-8", "ru", "ru_UA@latin" ->
// "Russian"). "C", "POSIX" and an empty text are "English"; an unknown code is "Unknown".
std::string LanguageFromLocale(std::string_view locale);

// Makes SystemLanguage return `name` (tests, automation). An empty name goes back to the
// environment. Every new engine starts without an override.
void SetSystemLanguage(std::string name);

}  // namespace wt::platform
