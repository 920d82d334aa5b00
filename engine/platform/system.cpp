#include "engine/platform/system.h"

#include <cctype>
#include <cstdlib>

#include "engine/core/engine.h"

namespace wt::platform {
namespace {
StaticField<std::string> g_languageOverride;
}  // namespace

std::string LanguageFromLocale(std::string_view locale) {
    // The language code is what comes before the territory, the codeset and the modifier.
    size_t end = locale.find_first_of("_.@");
    std::string_view code = locale.substr(0, end);
    std::string lower;
    for (char c : code) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "ru") return "Russian";
    return "English";
}

std::string SystemLanguage() {
    if (!g_languageOverride.get().empty()) return g_languageOverride.get();
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return LanguageFromLocale(v);
    }
    return "English";
}

void SetSystemLanguage(std::string name) { g_languageOverride = std::move(name); }

}  // namespace wt::platform
