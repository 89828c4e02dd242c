// Finding the screens' buttons the way the keyboard, Back and scripted presses need them.
#pragma once

#include "shared/GameplayControlButton.h"

namespace munch {

class Button;
class Engine;
class SettingsWidget;

// The button on the loaded scene's object of this name, whatever its state; null without one.
Button* NamedButton(Engine& engine, const char* name);
// The same, only if it is live and can be pressed now.
Button* LiveButton(Engine& engine, const char* name);
// The race's lean button for that side.
Button* LeanButton(Engine& engine, GameplayControlButton side);
// The button that folds the settings widget's drawers in and out (not one of its switches).
Button* SettingsGear(const SettingsWidget& widget);

}  // namespace munch
