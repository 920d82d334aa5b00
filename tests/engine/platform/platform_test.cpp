// Application services in a headless engine: links are checked and remembered, never opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine/core/engine.h"
#include "engine/platform/platform.h"

namespace wt {
namespace {

TEST(Platform, OnlyHttpLinksWithAHostMayBeOpened) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://example.org/game?id=1&x=2", true},
        {"http://example.org", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"https://", false},
        {"https:///path", false},
        {"ftp://example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-https://example.org", false},
        {"https://example.org/a b", false},    // a space would split arguments elsewhere
        {"https://example.org/\n--new", false},  // control characters
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::IsOpenableUrl(c.url), c.ok) << c.url;
    // Well formed but 5010 characters long, so it is refused for its length alone.
    EXPECT_FALSE(platform::IsOpenableUrl(std::string("https://x/") + std::string(5000, 'a')));
}

TEST(Platform, HeadlessEnginesRememberTheLinkInsteadOfOpeningIt) {
    Engine engine;
    EXPECT_EQ(platform::LastOpenedUrl(), "");
    std::string why;
    EXPECT_TRUE(platform::OpenURL("https://example.org/store", &why)) << why;
    EXPECT_EQ(platform::LastOpenedUrl(), "https://example.org/store");
    // A refused link returns false with a reason and leaves the remembered one untouched.
    EXPECT_FALSE(platform::OpenURL("market://details?id=x", &why));
    EXPECT_NE(why.find("not an http(s) link"), std::string::npos) << why;
    EXPECT_EQ(platform::LastOpenedUrl(), "https://example.org/store");
    // A new engine starts without a remembered link.
    Engine next;
    // Both engines are alive here, and the service answers for the newer one.
    EXPECT_EQ(platform::LastOpenedUrl(), "");
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // The old value is copied into a string before the change, because setenv may invalidate the
    // pointer from getenv.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        setenv(name, value.c_str(), 1);
    }
    // A variable that did not exist is removed again, since set-but-empty is a different state.
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; a literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Platform, ADesktopWithoutABrowserLauncherSaysSo) {
    namespace fs = std::filesystem;
    fs::path empty = fs::temp_directory_path() / "wt_platform_no_launcher";
    fs::create_directories(empty);
    // Set before the engine is built and, as locals die in reverse order, restored after it is
    // gone. The empty directory leaves no launcher to be found.
    ScopedEnv path("PATH", empty.string());
    ScopedEnv quiet("WT_NO_AUDIO", "1");
    EngineOptions o;
    o.headless = false;  // no window is opened: only the link service is used
    Engine engine(o);
    std::string why;
    EXPECT_FALSE(platform::OpenURL("https://example.org/", &why));
    EXPECT_NE(why.find("xdg-open"), std::string::npos) << why;
    // A link that could not be opened is not remembered.
    EXPECT_EQ(platform::LastOpenedUrl(), "");
}

TEST(Platform, QuitNameAndScreen) {
    Engine engine;
    EXPECT_EQ(platform::PlatformName(), "Linux");
    platform::Size s = platform::ScreenSize();
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 720);
    platform::Size d = platform::DisplaySize();
    EXPECT_EQ(d.width, 1280);
    EXPECT_FALSE(engine.quitRequested());
    // Quit only raises a request that the engine reports, so the test carries on.
    platform::Quit();
    EXPECT_TRUE(engine.quitRequested());
}

}  // namespace
}  // namespace wt
