// The outfit purchase panel: shows the price and greys the button out when the purse falls short.
#pragma once

#include <cstdint>

#include "platform/Component.h"
#include "platform/Subscriptions.h"
#include "platform/UI.h"

namespace munch {

class RandomizePriceUI : public Component {
    MUNCH_COMPONENT(RandomizePriceUI)
public:
    Ref<Text> coinText;
    Ref<Button> purchaseButton;

    void OnActivate() override;

    void OnRandomizePriceUpdateListener(int32_t price);

private:
    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
