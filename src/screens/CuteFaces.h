// An image that keeps changing through a list of face pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/UI.h"

namespace munch {

class CuteFaces : public Component {
    MUNCH_COMPONENT(CuteFaces)
public:
    std::vector<std::string> cuteFaceSprites;
    float cycleTime = 0.5f;
    int32_t faceCounter = 0;
    Ref<Image> image;

    void OnCreate() override;
    void OnActivate() override;

private:
    Sequence CycleFaces();
    // Set on creation and cleared when the cycle starts: it starts once, never on a later activation.
    bool cyclePending_ = false;
};

}  // namespace munch
