// The UI toolkit in one include: canvas and layout, widgets, buttons, the joystick, tweens.
#pragma once

#include "engine/ui/automation.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/joystick.h"
#include "engine/ui/tween.h"
#include "engine/ui/ui_assets.h"
#include "engine/ui/ui_service.h"
#include "engine/ui/widgets.h"
