#include "screens/EatBiteLevelSection.h"

namespace munch {

void EatBiteLevelSection::Initialize(const EatBiteSectionData& eatBiteSectionData) {
    rectTransform = GetComponent<UIRect>();
    image = GetComponent<Image>();
    if (rectTransform) {
        UIRect& rect = *rectTransform;
        // The record gives the shown width. On horizontally stretched anchors part of that width comes
        // from the parent, so only the rest goes into the size delta; on point anchors that part is 0.
        const float fromAnchors = rect.ComputeRect().width() - rect.sizeDelta.x;
        rect.sizeDelta.x = eatBiteSectionData.size - fromAnchors;
        rect.anchoredPosition.x = eatBiteSectionData.posX;
    }
    if (image) image->color = eatBiteSectionData.color;
}

}  // namespace munch
