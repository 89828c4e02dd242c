#include "screens/CuteFaces.h"

#include <cmath>

namespace munch {

void CuteFaces::OnCreate() {
    image = GetComponent<Image>();
    cyclePending_ = true;
}

// Sequences only run on a live component, and creation is followed at once by the first activation;
// the cycle belongs to the creation all the same, so once it has been stopped it stays stopped.
void CuteFaces::OnActivate() {
    if (!cyclePending_) return;
    cyclePending_ = false;
    StartSequence(CycleFaces());
}

Sequence CuteFaces::CycleFaces() {
    for (;;) {
        co_await WaitForSeconds(cycleTime);
        ++faceCounter;
        // Keeps counting without faces, so that faces given later pick up where the count is.
        if (cuteFaceSprites.empty() || !image) continue;
        const std::size_t count = cuteFaceSprites.size();
        auto index =
            static_cast<std::size_t>(std::fmod(static_cast<float>(faceCounter), static_cast<float>(count)));
        // Float rounding of a large counter could land on the count itself.
        if (index >= count) index = count - 1;
        image->sprite = cuteFaceSprites[index];
    }
}

}  // namespace munch
