// Keeps one canvas alive across scene loads; copies in later loaded scenes remove themselves.
#pragma once

#include "platform/Component.h"

namespace munch {

class PersistingCanvas : public Component {
    MUNCH_COMPONENT(PersistingCanvas)
public:
    // Tests false once the kept canvas is gone, so a new one can take over.
    static inline Ref<PersistingCanvas> instance;

    void OnCreate() override;
};

}  // namespace munch
