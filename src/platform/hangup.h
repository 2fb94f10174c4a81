#pragma once
// SIGHUP and SIGTERM: the BBS telling the runner that its caller is gone (a
// dropped connection) or that the node is being shut down. The handler only
// notes the signal and passes it on to the door's process group, if a door
// runs; the program then ends at its next step in good order (run log, no run
// batch left), never inside the handler.
#include <string_view>

namespace velgate {

// Installs the handlers; a signal the program was started with ignored stays
// ignored (nohup), as a shell would leave it.
void catchHangups();

// 0, or the first of the two signals caught since catchHangups.
int hangupSignal();

// The caller's connection went while a door ran (see ChildRun::watchFd): a
// hang-up all the same, with no signal. hangupSignal() then gives -1.
void noteCarrierLost();

// "SIGHUP", "SIGTERM", or empty when none was caught.
std::string_view hangupSignalName();

// For tests: forget a signal caught.
void resetHangup();

// The process group the handler passes the signal on to; 0 for none. Set by
// the process runner around a child run in a group of its own.
void setHangupGroup(int processGroup);

}  // namespace velgate
