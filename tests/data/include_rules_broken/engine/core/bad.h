// Fixture: the engine must not include the game.
#pragma once
#include "engine/core/math.h"
#include "game/core/services.h"
