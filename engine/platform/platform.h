// Application services: quit, open a link in the system browser, platform name, screen size,
// and the real-time clock the desktop host paces its frames with.
#pragma once

#include <string>
#include <string_view>

namespace wt::platform {

// Asks the current engine to end the run after this frame.
void Quit();

// Whether a link may be handed to the system browser: http:// or https:// followed by a host,
// with no spaces or control characters.
bool IsOpenableUrl(std::string_view url);

// Opens the link in the system browser (xdg-open, started without a shell, the link as one
// argument). Headless engines open nothing and only remember the link. False (with the reason)
// for a link that is not http(s) or when no browser could be started.
bool OpenURL(std::string_view url, std::string* why = nullptr);
// The last link OpenURL accepted in this process (tests and automation); empty when none.
std::string LastOpenedUrl();

// "Linux" on this build.
std::string PlatformName();

struct Size {
    int width = 0, height = 0;
};
// Pixels the game draws into: the window's drawable size, or the headless screen (1280 x 720).
Size ScreenSize();
// The desktop resolution of the display the window is on; the screen size when headless.
Size DisplaySize();

// Seconds on a monotonic high-resolution clock (for pacing real-time frames, never for logic).
double RealSeconds();

}  // namespace wt::platform
