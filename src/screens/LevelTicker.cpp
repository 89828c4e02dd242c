#include "screens/LevelTicker.h"

namespace munch {

void LevelTicker::OnCreate() {
    image = GetComponent<Image>();
}

void LevelTicker::Initialize(LevelTickerType levelTickerType, int32_t level) {
    switch (levelTickerType) {
        case LevelTickerType::Complete:
            SetAsComplete(level);
            break;
        case LevelTickerType::Inprogress:
            SetAsInProgress(level);
            break;
        case LevelTickerType::Incomplete:
            SetAsNotComplete(level);
            break;
    }
}

void LevelTicker::SetAsComplete(int32_t level) {
    Show(levelComplete, level);
}
void LevelTicker::SetAsInProgress(int32_t level) {
    Show(levelInprogress, level);
}
void LevelTicker::SetAsNotComplete(int32_t level) {
    Show(levelNotComplete, level);
}

void LevelTicker::Show(const std::string& picture, int32_t level) {
    // An entry on an object that was inactive when the scene started has not been created yet, but the
    // panel may already be filling it in.
    if (!image) image = GetComponent<Image>();
    if (image) image->sprite = picture;
    if (levelText) levelText->text = std::to_string(level);
}

}  // namespace munch
