#include "app/App.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "backend/Backend.h"
#include "platform/Engine.h"

namespace munch {

int RunApp(int argc, char** argv) {
    CLI::App cli{"Munch Lanes"};
    bool headless = false;
    bool hasWindow = false;
    cli.add_flag("--headless", headless, "run without a window or sound, at a fixed frame step");
    cli.add_flag("--has-window", hasWindow, "exit 0 when this build can open a window");
    CLI11_PARSE(cli, argc, argv);
    if (hasWindow) return CreateWindowBackend() ? 0 : 1;
    Engine engine;
    engine.StepFrames(60);
    std::printf("munch-lanes: %lld frames run\n", static_cast<long long>(engine.time().frameCount));
    return 0;
}

}  // namespace munch
