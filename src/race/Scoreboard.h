// The UI panel whose content node holds one scorecard per hamster.
#pragma once

#include "platform/Component.h"

namespace munch {

class Scoreboard : public Component {
    MUNCH_COMPONENT(Scoreboard)
public:
    Ref<Node> scoreBoardContent;
    Node* GetScoreboardContent() const { return scoreBoardContent.Get(); }
};

}  // namespace munch
