// One section of the bite meter, sized, placed and coloured from its authored record.
#pragma once

#include "platform/Component.h"
#include "platform/UI.h"
#include "screens/EatBiteSectionData.h"

namespace munch {

class EatBiteLevelSection : public Component {
    MUNCH_COMPONENT(EatBiteLevelSection)
public:
    Ref<UIRect> rectTransform;
    Ref<Image> image;

    void Initialize(const EatBiteSectionData& eatBiteSectionData);
};

}  // namespace munch
