// One entry of the level panel: a level number over a picture that says whether it is done, current or ahead.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Component.h"
#include "platform/UI.h"
#include "screens/LevelTickerType.h"

namespace munch {

class LevelTicker : public Component {
    MUNCH_COMPONENT(LevelTicker)
public:
    std::string levelComplete;
    std::string levelInprogress;
    std::string levelNotComplete;
    Ref<Text> levelText;
    Ref<Image> image;

    void OnCreate() override;

    void Initialize(LevelTickerType levelTickerType, int32_t level);
    void SetAsComplete(int32_t level);
    void SetAsInProgress(int32_t level);
    void SetAsNotComplete(int32_t level);

private:
    void Show(const std::string& picture, int32_t level);
};

}  // namespace munch
