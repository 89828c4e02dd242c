// SIGTERM, SIGINT and SIGHUP ask the game to stop the way quitting does: the frame loops end after the
// frame they are in and the session's progress is saved before the program exits. A second such signal
// while the first is being served ends the program at once, as it would have without us.
#pragma once

namespace munch {

// Installs the handlers (where nobody has set one already). Safe to call more than once.
void InstallStopSignals();
// The signal that asked the game to stop, 0 while none has.
int StopSignal();

}  // namespace munch
