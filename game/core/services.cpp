#include "game/core/services.h"

namespace game {
namespace {
// Back to nothing registered whenever an engine is created.
wt::StaticField<std::map<std::type_index, Services::Entry>> g_table;
}  // namespace

std::map<std::type_index, Services::Entry>& Services::Table() { return g_table.get(); }

}  // namespace game
