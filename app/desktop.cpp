#include "app/desktop.h"

namespace app {

struct Desktop::Impl {};

bool Desktop::Available() { return false; }
Desktop::Desktop() = default;
Desktop::~Desktop() = default;

bool Desktop::Open(wt::Engine&, int, int, bool, std::string* why) {
    if (why) *why = "this build has no window layer yet (run with --headless)";
    return false;
}
bool Desktop::Frame(wt::Engine& engine) {
    engine.Step();
    return true;
}
bool Desktop::Screenshot(const std::string&, std::string* why) {
    if (why) *why = "no window";
    return false;
}
void Desktop::Close() {}
bool Desktop::open() const { return false; }

}  // namespace app
