#include "hamsters/GlobalButtons.h"

namespace munch {

void GlobalButtons::OnCreate() {
    button = GetComponent<Button>();
}

// Through the base's pointer: the entry calls the actual button class's override.
void GlobalButtons::OnActivate() {
    if (button) button->onClick.Add(this, &GlobalButtons::ButtonPressListener);
}

void GlobalButtons::OnDeactivate() {
    if (button) button->onClick.Remove(this, &GlobalButtons::ButtonPressListener);
}

}  // namespace munch
