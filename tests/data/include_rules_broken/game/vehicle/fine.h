// Fixture: a folder may include the ones below it.
#pragma once
#include "game/core/bad.h"
#include "game/world/city_block.h"
