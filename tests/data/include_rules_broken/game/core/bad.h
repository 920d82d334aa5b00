// Fixture: the game core must not include a folder above it.
#pragma once
#include "engine/render/mesh.h"
#include "game/missions/game_menu.h"
