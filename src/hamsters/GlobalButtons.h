// Base of the game's UI buttons: wires a press handler to the button on its scene object.
#pragma once

#include "platform/Component.h"
#include "platform/Subscriptions.h"
#include "platform/UI.h"

namespace munch {

class GlobalButtons : public Component {
    MUNCH_COMPONENT(GlobalButtons)
public:
    Ref<Button> button;

    void OnCreate() override;
    void OnActivate() override;
    virtual void ButtonPressListener() {}

protected:
    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
