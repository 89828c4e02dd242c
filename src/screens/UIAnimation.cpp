/*
 * Finds the rectangle at creation; overrides must call this or set rect themselves.
 */
#include "screens/UIAnimation.h"

namespace munch {

void UIAnimation::OnCreate() {
    rect = GetComponent<UIRect>();
}

}  // namespace munch
