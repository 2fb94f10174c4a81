#pragma once
// VELGATE_LINE=tcp:HOST:PORT: the BBS listens for its door and the runner
// connects, then talks to the caller over that connection as over a socket the
// BBS handed over. The connection stays open for the door, which is told its
// descriptor (DOOR32.SYS line 2).
#include <memory>
#include <string>

#include "platform/caller_line.h"
#include "platform/text_screen.h"

namespace velgate {

// How long the runner waits for the BBS to take the connection.
inline constexpr int kTcpConnectLimitMs = 10000;

// The line to HOST, PORT; it connects on first use. When no connection can be
// made it is a line without carrier whose openProblem() says why.
std::unique_ptr<CallerLine> connectTcpLine(TextScreen& localScreen, const std::string& host, int port,
                                           int limitMs = kTcpConnectLimitMs);

}  // namespace velgate
