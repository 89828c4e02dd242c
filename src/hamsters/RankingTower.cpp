/*
 * Announces the podium's places on activation and looks single ones up by rank.
 */
#include "hamsters/RankingTower.h"

#include <cstddef>

namespace munch {

void RankingTower::OnActivate() {
    if (OnRankingTowerEnable.empty()) return;
    std::vector<Node*> positions;
    positions.reserve(rankedPosition.size());
    // No entry is skipped, so a list index still equals the rank.
    for (const Ref<Node>& place : rankedPosition) positions.push_back(place.Get());
    OnRankingTowerEnable.Raise(positions);
}

Node* RankingTower::GetRankPosition(int32_t rank) const {
    // With three places, ranks 0 to 2 pass; -1 and 3 give nullptr.
    if (rank < 0 || static_cast<std::size_t>(rank) >= rankedPosition.size()) return nullptr;
    return rankedPosition[static_cast<std::size_t>(rank)].Get();
}

}  // namespace munch
