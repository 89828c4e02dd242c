// A coin label: shows the purse and follows every change to it.
#pragma once

#include <cstdint>

#include "platform/Component.h"
#include "platform/Subscriptions.h"
#include "platform/UI.h"

namespace munch {

class CoinUI : public Component {
    MUNCH_COMPONENT(CoinUI)
public:
    Ref<Text> coinCountText;

    void OnCreate() override;
    void OnActivate() override;

    void OnUpdateCoinListener(int32_t newCoinCount);

private:
    void Show(int32_t count);

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
