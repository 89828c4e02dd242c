// The podium after the race: one place per rank, announced whenever it is shown.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "shared/HamsterEvents.h"

namespace munch {

class RankingTower : public Component, public RankingTowerEvents {
    MUNCH_COMPONENT(RankingTower)
public:
    // Index 0 is the first place.
    std::vector<Ref<Node>> rankedPosition;

    void OnActivate() override;
    // nullptr for a rank the podium has no place for.
    Node* GetRankPosition(int32_t rank) const;
};

}  // namespace munch
