// The node of a leaf template that is placed on a vine's spawn point; carries its leaf.
#pragma once

#include "platform/Component.h"
#include "vines/Leaf.h"

namespace munch {

class LeafParent : public Component {
    MUNCH_COMPONENT(LeafParent)
public:
    Ref<Leaf> leaf;
    Leaf* GetLeaf() const { return leaf.Get(); }
};

}  // namespace munch
