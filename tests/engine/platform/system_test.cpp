/*
 * Checks how the system language is worked out: from a locale name, from the first non-empty
 * locale variable, or from an override that replaces both. The variables belong to the whole
 * process, so a guard object clears them for a test and restores them afterwards. They are read
 * when the language is asked for, so changes show without a new engine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/core/engine.h"
#include "engine/platform/system.h"

using wt::platform::LanguageFromLocale;
using wt::platform::SystemLanguage;

namespace {
// Sets the locale variables for one test and puts the old values back.
class LocaleEnv {
public:
    // Starts with the three variables unset, so the locale of the machine running the tests cannot
    // affect the result. Each value is copied before it is unset.
    LocaleEnv() {
        for (int i = 0; i < 3; ++i) {
            const char* v = std::getenv(kVars[i]);
            saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
            unsetenv(kVars[i]);
        }
    }
    ~LocaleEnv() {
        for (int i = 0; i < 3; ++i) {
            if (saved_[i]) setenv(kVars[i], saved_[i]->c_str(), 1);
            else unsetenv(kVars[i]);
        }
    }
    // Needs no bookkeeping as long as var is one of kVars, which the destructor restores whatever
    // was set.
    void Set(const char* var, const char* value) { setenv(var, value, 1); }

private:
    static constexpr const char* kVars[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved_[3];
};
}  // namespace

TEST(SystemLanguage, LocaleNamesMapToLanguages) {
    struct Case {
        const char* locale;
        const char* language;
    };
    // Region, encoding and modifier are ignored, as is case. The language part must match as a
    // whole: "rus" is not taken for "ru".
    for (Case c : {Case{"ru_RU.UTF-8", "Russian"}, Case{"ru", "Russian"}, Case{"RU_ru", "Russian"},
                   Case{"ru_UA@latin", "Russian"}, Case{"ru.KOI8-R", "Russian"}, Case{"en_US.UTF-8", "English"},
                   Case{"de_DE", "German"}, Case{"uk_UA.UTF-8", "Ukrainian"}, Case{"C", "English"},
                   Case{"POSIX", "English"}, Case{"C.UTF-8", "English"}, Case{"", "English"},
                   Case{"rus", "Unknown"}, Case{"xx_YY", "Unknown"}}) {
        EXPECT_EQ(LanguageFromLocale(c.locale), c.language) << c.locale;
    }
}

TEST(SystemLanguage, TheFirstSetLocaleVariableWins) {
    wt::Engine engine;
    LocaleEnv env;
    EXPECT_EQ(SystemLanguage(), "English") << "nothing set";
    env.Set("LANG", "ru_RU.UTF-8");
    EXPECT_EQ(SystemLanguage(), "Russian");
    env.Set("LC_MESSAGES", "en_GB.UTF-8");
    EXPECT_EQ(SystemLanguage(), "English") << "LC_MESSAGES comes before LANG";
    env.Set("LC_ALL", "ru_RU");
    EXPECT_EQ(SystemLanguage(), "Russian") << "LC_ALL comes first";
    // The answer now comes from LC_MESSAGES, not from LANG, which still says Russian.
    env.Set("LC_ALL", "");
    EXPECT_EQ(SystemLanguage(), "English") << "an empty variable counts as unset";
}

TEST(SystemLanguage, AnOverrideLastsUntilTheNextEngine) {
    LocaleEnv env;
    env.Set("LANG", "en_US.UTF-8");
    {
        wt::Engine engine;
        wt::platform::SetSystemLanguage("Russian");
        EXPECT_EQ(SystemLanguage(), "Russian");
        wt::platform::SetSystemLanguage("");
        EXPECT_EQ(SystemLanguage(), "English");
        // Set again so that an override is still in force when this engine ends.
        wt::platform::SetSystemLanguage("Russian");
    }
    wt::Engine next;
    EXPECT_EQ(SystemLanguage(), "English");
}
