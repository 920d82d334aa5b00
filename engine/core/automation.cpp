/*
 * Holds the process's single Hooks table, built on first use.
 */
#include "engine/core/automation.h"

namespace wt::automation {
Hooks& Get() {
    static Hooks h;
    return h;
}
}  // namespace wt::automation
