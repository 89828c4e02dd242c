// The podium after the race: one place per rank, announced whenever it is shown.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/ClassEvent.h"

namespace munch {

class RankingTower : public Component {
    MUNCH_COMPONENT(RankingTower)
public:
    // Index 0 is the first place.
    std::vector<Ref<Node>> rankedPosition;

    static inline ClassEvent<const std::vector<Node*>&> OnRankingTowerEnable{"RankingTower.OnRankingTowerEnable"};

    void OnActivate() override;
    // nullptr for a rank the podium has no place for.
    Node* GetRankPosition(int32_t rank) const;
};

}  // namespace munch
