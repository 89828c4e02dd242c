#include "hamsters/GlobalButtons.h"

namespace munch {

void GlobalButtons::OnCreate() {
    button = GetComponent<Button>();
}

// Through the base's pointer: the entry calls the actual button class's override.
void GlobalButtons::OnActivate() {
    subscriptions_.Subscribe(button, &Button::onClick, this, &GlobalButtons::ButtonPressListener);
}

}  // namespace munch
