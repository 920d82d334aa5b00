/*
 * Works out the user's language as an English name. SystemLanguage prefers the override, then
 * passes the first non-empty locale variable to LanguageFromLocale, which cuts it down to its
 * language code and looks that up in a table.
 */
#include "engine/platform/system.h"

#include <cctype>
#include <cstdlib>
#include <utility>

#include "engine/core/engine.h"

namespace wt::platform {
namespace {
StaticField<std::string> g_languageOverride;
}  // namespace

std::string LanguageFromLocale(std::string_view locale) {
    // The language code is what comes before the territory, the codeset and the modifier.
    size_t end = locale.find_first_of("_.@");
    // With no separator `end` is npos and the whole text is the code. "pt_BR.UTF-8" is cut at 2,
    // giving "pt" and so "Portuguese"; "C.UTF-8" gives "c" and so "English".
    std::string_view code = locale.substr(0, end);
    std::string lower;
    for (char c : code) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower.empty() || lower == "c" || lower == "posix") return "English";
    // Keys must be lower case, since they are compared with the folded code. The territory is gone
    // by now, so "zh_CN" and "zh_TW" both read "Chinese".
    static const std::pair<const char*, const char*> kNames[] = {
        {"ar", "Arabic"},    {"be", "Belarusian"}, {"bg", "Bulgarian"}, {"cs", "Czech"},
        {"da", "Danish"},    {"de", "German"},     {"el", "Greek"},     {"en", "English"},
        {"es", "Spanish"},   {"et", "Estonian"},   {"fi", "Finnish"},   {"fr", "French"},
        {"he", "Hebrew"},    {"hu", "Hungarian"},  {"id", "Indonesian"}, {"is", "Icelandic"},
        {"it", "Italian"},   {"ja", "Japanese"},   {"ko", "Korean"},    {"lt", "Lithuanian"},
        {"lv", "Latvian"},   {"nb", "Norwegian"},  {"nl", "Dutch"},     {"no", "Norwegian"},
        {"pl", "Polish"},    {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},
        {"sk", "Slovak"},    {"sl", "Slovenian"},  {"sv", "Swedish"},   {"th", "Thai"},
        {"tr", "Turkish"},   {"uk", "Ukrainian"},  {"vi", "Vietnamese"}, {"zh", "Chinese"},
    };
    for (const auto& [code, name] : kNames)
        if (lower == code) return name;
    return "Unknown";
}

std::string SystemLanguage() {
    // The empty string marks "no override".
    if (!g_languageOverride.get().empty()) return g_languageOverride.get();
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // The first variable with text decides, even when its code is unknown; later ones are not
        // tried as a second guess.
        if (v && *v) return LanguageFromLocale(v);
    }
    return "English";
}

void SetSystemLanguage(std::string name) { g_languageOverride = std::move(name); }

}  // namespace wt::platform
