// Fixture: the renderer must not include the widget toolkit above it.
#pragma once
#include "engine/core/math.h"
#include "engine/ui/widgets.h"
