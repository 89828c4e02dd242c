// The headless backend: nothing to show or hear, time advances only by the fixed frame step.
#include "backend/Backend.h"

namespace munch {

namespace {
class NullBackend final : public Backend {
public:
    bool Open(const BackendConfig&, std::string&) override { return true; }
    bool PumpEvents(Engine&) override { return true; }
    void Render(Engine&) override {}
    double Now() const override { return 0.0; }
    bool headless() const override { return true; }
};
}  // namespace

std::unique_ptr<Backend> CreateNullBackend() {
    return std::make_unique<NullBackend>();
}

}  // namespace munch
