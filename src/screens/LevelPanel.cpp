#include "screens/LevelPanel.h"

#include <algorithm>

#include "screens/LevelTicker.h"
#include "shared/StoredSettings.h"

namespace munch {

namespace {
// Play never stores a negative level, but a hand-edited store can hold any int; C++'s % keeps the sign.
int64_t Positive(int64_t value, int64_t modulus) {
    return ((value % modulus) + modulus) % modulus;
}
}  // namespace

void LevelPanel::OnFirstFrame() {
    levelTickerCount = static_cast<int32_t>(levelTickers.size());
    const int64_t current = static_cast<int64_t>(GameProgressManagerSettings::currentLevel()) + 1;
    currentLevel = static_cast<int32_t>(std::min<int64_t>(current, INT32_MAX));
    // A panel without entries has no page to show, and the page arithmetic divides by the entry count.
    if (levelTickerCount <= 0) return;

    // A page ends on a multiple of the entry count, so a current level that is such a multiple sits on
    // the page's last entry rather than opening a new page.
    const int64_t count = levelTickerCount;
    const int64_t r = Positive(current, count);
    int64_t start = current - r;
    if (r == 0) start = std::max<int64_t>(0, start - count);

    for (int64_t i = 0; i < count; ++i) {
        LevelTicker* ticker = levelTickers[static_cast<std::size_t>(i)].Get();
        if (!ticker) continue;
        const int64_t level = start + 1 + i;
        const auto shown = static_cast<int32_t>(level);
        if (level == current)
            ticker->SetAsInProgress(shown);
        else if (level > current)
            ticker->SetAsNotComplete(shown);
        else
            ticker->SetAsComplete(shown);
    }
}

}  // namespace munch
