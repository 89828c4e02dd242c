// Command line, start-up and the frame loop of the munch-lanes program.
#pragma once

namespace munch {

int RunApp(int argc, char** argv);

}  // namespace munch
