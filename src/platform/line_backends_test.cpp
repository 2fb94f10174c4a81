/*
 * Checks how the VELGATE_LINE setting becomes a caller line, and how the stream, serial and
 * no-carrier lines behave over real descriptors: socket pairs, pipes, a forked child and
 * pseudo-terminals. A typical test gives one end to a line, sends bytes through transmit and reads
 * the other end with drain to see what really left. Status is expected to be 0x0080 while the far
 * end is there and 0 once it has hung up, stalled or could not be opened. The line under test
 * borrows stream descriptors, so the helper that made them closes them.
 */
#include "platform/line_backends.h"

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/backends.h"
#include "platform/environment.h"
#include "platform/local_screen_line.h"
#include "platform/run_log.h"
#include "platform/serial_line.h"
#include "platform/stream_line.h"

namespace velgate {
namespace {

using Kind = LineSetting::Kind;

// ---- choosing the backend ------------------------------------------------------

TEST(LineSetting, Parse) {
  // The whole parsed setting is compared, so a rejected value must also leave the text, descriptor
  // and port at their defaults.
  struct Case {
    const char* value;
    LineSetting expected;
  };
  // The edges matter most here: ports 1 and 65535 pass while 0 and 65536 fail, the brackets around
  // ::1 are stripped from the host, and a number with trailing text such as fd:3x is refused whole
  // instead of being read as 3.
  const std::vector<Case> cases = {
      {"", {Kind::portSerial, "", -1}},
      {"/dev/ttyS0", {Kind::serialDevice, "/dev/ttyS0", -1}},
      {"/dev/ttyUSB1", {Kind::serialDevice, "/dev/ttyUSB1", -1}},
      {"fd:3", {Kind::inheritedFd, "", 3}},
      {"fd:0", {Kind::inheritedFd, "", 0}},
      {"stdio", {Kind::stdio, "", -1}},
      {"none", {Kind::none, "", -1}},
      {"fd:", {Kind::none, "", -1}},
      {"fd:-1", {Kind::none, "", -1}},
      {"fd:3x", {Kind::none, "", -1}},
      {"fd: 3", {Kind::none, "", -1}},
      {"fd:99999999999", {Kind::none, "", -1}},
      {"STDIO", {Kind::none, "", -1}},
      {"ttyS0", {Kind::none, "", -1}},
      {"tcp:127.0.0.1:8023", {Kind::tcp, "127.0.0.1", -1, 8023}},
      {"tcp:bbs.example:1", {Kind::tcp, "bbs.example", -1, 1}},
      {"tcp:[::1]:65535", {Kind::tcp, "::1", -1, 65535}},
      {"tcp:127.0.0.1:0", {Kind::none, "", -1}},
      {"tcp:127.0.0.1:65536", {Kind::none, "", -1}},
      {"tcp:127.0.0.1", {Kind::none, "", -1}},
      {"tcp::8023", {Kind::none, "", -1}},
      {"tcp:127.0.0.1:80x", {Kind::none, "", -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parseLineSetting(c.value), c.expected);
  }
}

TEST(MakeCallerLine, PicksTheBackendFromVelgateLine) {
  TextScreen screen;
  {
    FixedEnvironment env;  // unset: the COM port's serial device
    auto line = makeCallerLine(env, screen);
    auto* serial = dynamic_cast<SerialLine*>(line.get());
    ASSERT_NE(serial, nullptr);
    // The name is still empty because no port is known yet. The port given to init decides it, as
    // the port 99 case further down shows with /dev/ttyS99.
    EXPECT_EQ(serial->device(), "");
  }
  {
    FixedEnvironment env({"VELGATE_LINE=/dev/ttyUSB1"});
    auto line = makeCallerLine(env, screen);
    auto* serial = dynamic_cast<SerialLine*>(line.get());
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->device(), "/dev/ttyUSB1");
  }
  {
    FixedEnvironment env({"VELGATE_LINE=fd:5"});
    auto line = makeCallerLine(env, screen);
    auto* stream = dynamic_cast<StreamLine*>(line.get());
    ASSERT_NE(stream, nullptr);
    // A single inherited descriptor serves both directions, unlike stdio below, which reads 0 and
    // writes 1. The line is only built here, never initialised or used, so descriptor 5 need not
    // be open.
    EXPECT_EQ(stream->inFd(), 5);
    EXPECT_EQ(stream->outFd(), 5);
  }
  {
    FixedEnvironment env({"VELGATE_LINE=stdio"});
    auto line = makeCallerLine(env, screen);
    auto* stream = dynamic_cast<StreamLine*>(line.get());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->inFd(), 0);
    EXPECT_EQ(stream->outFd(), 1);
  }
  // An unrecognised word such as modem ends in the same backend as an explicit none.
  for (const char* value : {"VELGATE_LINE=none", "VELGATE_LINE=modem"}) {
    SCOPED_TRACE(value);
    FixedEnvironment env({value});
    auto line = makeCallerLine(env, screen);
    EXPECT_NE(dynamic_cast<NoCarrierLine*>(line.get()), nullptr);
    line->init(0);
    EXPECT_EQ(line->status(0), 0);
  }
}

// A mistyped setting still means no line, as before, but the sysop learns of
// it from the log instead of finding every entry a silent local logon.
TEST(MakeCallerLine, AMistypedOrDeadLineIsWarnedOfAndStillNoLine) {
  struct Case {
    const char* value;
    const char* warning;  // in the warning line; "" for none
    // Handed to init as the port number; it matters to the unset setting, where 99 leads to
    // /dev/ttyS99.
    int port = 0;
  };
  const Case cases[] = {
      {"VELGATE_LINE=telnet", "warning=\"VELGATE_LINE=telnet is none of /dev/DEVICE, fd:N, stdio, tcp:HOST:PORT or none\""},
      {"VELGATE_LINE=tcp:localhost", "warning=\"VELGATE_LINE=tcp:localhost does not name a host and port: tcp: takes both, as in tcp:127.0.0.1:8023\""},
      {"VELGATE_LINE=fd:abc", "warning=\"VELGATE_LINE=fd:abc does not name a descriptor: fd: takes a number, as in fd:3\""},
      {"VELGATE_LINE=fd:42", "warning=\"VELGATE_LINE=fd:42: descriptor 42 is not open\" error=\"Bad file descriptor\""},
      {"VELGATE_LINE=/nonexistent/ttyS7",
       "warning=\"VELGATE_LINE=/nonexistent/ttyS7: /nonexistent/ttyS7 cannot be opened\" path=/nonexistent/ttyS7 "
       "error=\"No such file or directory\""},
      // unset: the COM port's device (COM100 here, which no machine has)
      {"VELGATE_LINE=",
       "warning=\"VELGATE_LINE unset (the COM port's device): /dev/ttyS99 cannot be opened\" path=/dev/ttyS99", 99},
      {"VELGATE_LINE=none", ""},
  };
  for (const Case& c : cases) {
    // Descriptor 42 is closed before each case, so that fd:42 is dead even if the test process was
    // started with it open.
    SCOPED_TRACE(c.value);
    ::close(42);
    FixedClock clock;
    std::vector<std::string> lines;
    // The sink keeps a reference to lines, which therefore has to be declared before the log and
    // outlive it.
    RunLog log("velgate", clock, [&](std::string_view l) { lines.emplace_back(l); }, 1);
    TextScreen screen;
    FixedEnvironment env({c.value});
    auto line = makeCallerLine(env, screen, &log);
    line->init(c.port);  // a serial line opens its device here
    EXPECT_EQ(line->status(c.port) & 0x80, 0) << "no carrier";
    line->deinit(c.port);
    if (*c.warning == '\0') {
      // The message is evaluated only when the expectation fails, so front() is not called on an
      // empty vector. An explicit none is a deliberate choice and must log nothing.
      EXPECT_TRUE(lines.empty()) << lines.front();
      continue;
    }
    // Building the line and initialising it may each find the trouble, but together they must
    // report it once. The assertion also guards the lines[0] accesses below.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.warning), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("note=\"no caller line: the entry is a local logon, nothing reaches the caller\""),
              std::string::npos)
        << lines[0];
  }
}

TEST(SerialLine, PortDevice) {
  // Ports count from 0, so COM1 is port 0 and /dev/ttyS0; a negative port has no device.
  EXPECT_EQ(SerialLine::portDevice(0), "/dev/ttyS0");
  EXPECT_EQ(SerialLine::portDevice(1), "/dev/ttyS1");
  EXPECT_EQ(SerialLine::portDevice(-1), "");
}

// ---- helpers ------------------------------------------------------------------

struct FdPair {
  // Owns both descriptors, with -1 meaning closed. A test can hang up one end early and leave the
  // other to the destructor. Pass it by reference: a copy would close the same numbers a second
  // time.
  int a = -1, b = -1;
  ~FdPair() {
    closeA();
    closeB();
  }
  void closeA() {
    if (a >= 0) ::close(a);
    // Forgetting the number keeps the destructor from closing it again, when it might already
    // belong to another open file.
    a = -1;
  }
  void closeB() {
    if (b >= 0) ::close(b);
    b = -1;
  }
};

// ASSERT macros need a function returning void, so the pair is handed back through the reference.
void makeSocketPair(FdPair& p) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  p.a = sv[0];
  p.b = sv[1];
}

void makePipe(FdPair& p) {  // a = read end, b = write end
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  p.a = fds[0];
  p.b = fds[1];
}

// Everything readable on fd right now.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    // The zero timeout makes this a look at what has already arrived: with nothing readable the
    // loop ends instead of blocking in read.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// A string_view carries its length, so NUL bytes are sent like any others.
void transmitAll(CallerLine& line, std::string_view bytes) {
  for (char c : bytes) line.transmit(0, static_cast<std::uint8_t>(c));
}

bool sigpipeBlocked() {
  sigset_t current;
  // With a null new set the call only reports this thread's mask and changes nothing.
  pthread_sigmask(SIG_SETMASK, nullptr, &current);
  return sigismember(&current, SIGPIPE) == 1;
}

// An unblocked SIGPIPE would by default kill the test program outright. This catches the quieter
// case, where the signal was held back by a mask and left waiting.
bool sigpipePending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

// The explicit length is needed because of the NUL inside: built from the literal alone, the
// string would end after the line feed.
const std::string kLineBytes("Hi\r\n\x00\xff\x1b[0m", 9);

// ---- inherited socket or pipe -------------------------------------------------

TEST(StreamLine, SocketCarrierBytesAndHangUp) {
  FdPair sp;
  makeSocketPair(sp);
  TextScreen screen;
  StreamLine line(screen, sp.a, sp.a);
  line.init(0);
  EXPECT_EQ(line.status(0), 0x0080);

  transmitAll(line, kLineBytes);
  line.flush(0);
  EXPECT_EQ(drain(sp.b), kLineBytes);

  // The caller's typed-ahead keys keep the line up and stay there for the door.
  ASSERT_EQ(::write(sp.b, "k", 1), 1);
  EXPECT_EQ(line.status(0), 0x0080);
  char c = 0;
  ASSERT_EQ(::read(sp.a, &c, 1), 1);
  EXPECT_EQ(c, 'k');

  sp.closeB();
  EXPECT_EQ(line.status(0), 0);
  transmitAll(line, "after");  // must neither raise SIGPIPE nor block
  EXPECT_EQ(line.status(0), 0);
  line.deinit(0);
  EXPECT_NE(::fcntl(sp.a, F_GETFD), -1) << "the inherited descriptor belongs to the BBS";
}

TEST(StreamLine, SendIntoAClosedSocketLosesCarrierWithoutSigpipe) {
  FdPair sp;
  makeSocketPair(sp);
  TextScreen screen;
  StreamLine line(screen, sp.a, sp.a);
  sp.closeB();
  transmitAll(line, "abc");  // no status call first: the send itself meets the hang-up
  EXPECT_FALSE(sigpipePending());
  EXPECT_EQ(line.status(0), 0);
}

TEST(StreamLine, PeerShutdownOfItsSendingSideIsAHangUp) {
  FdPair sp;
  makeSocketPair(sp);
  TextScreen screen;
  StreamLine line(screen, sp.a, sp.a);
  // Only the caller's sending direction is closed and sp.b can still read, yet end of input alone
  // must count as gone.
  ASSERT_EQ(::shutdown(sp.b, SHUT_WR), 0);
  EXPECT_EQ(line.status(0), 0);
}

TEST(StreamLine, PipeCarrierBytesAndReaderGone) {
  FdPair pp;
  makePipe(pp);
  TextScreen screen;
  // The write end serves as input too, so there is nothing to read here and the carrier has to be
  // judged from the state of the writing side.
  StreamLine line(screen, pp.b, pp.b);
  EXPECT_EQ(line.status(0), 0x0080);
  transmitAll(line, kLineBytes);
  EXPECT_EQ(drain(pp.a), kLineBytes);

  pp.closeA();
  EXPECT_EQ(line.status(0), 0);
  transmitAll(line, "x");
  // However the line keeps SIGPIPE away during a write, the thread's signal mask must be as it was
  // afterwards.
  EXPECT_FALSE(sigpipeBlocked());
  EXPECT_FALSE(sigpipePending());
}

TEST(StreamLine, WriteIntoAVanishedReaderLosesCarrierWithoutSigpipe) {
  FdPair pp;
  makePipe(pp);
  TextScreen screen;
  StreamLine line(screen, pp.b, pp.b);
  pp.closeA();
  // No status call first: the failing write itself must find the hang-up.
  transmitAll(line, "abc");
  EXPECT_FALSE(sigpipeBlocked());
  EXPECT_FALSE(sigpipePending());
  EXPECT_EQ(line.status(0), 0);
}

TEST(StreamLine, SeparateInputAndOutput) {
  FdPair keys, screenOut;  // the caller's keys come in on one pipe, output leaves on another
  makePipe(keys);
  makePipe(screenOut);
  TextScreen screen;
  StreamLine line(screen, keys.a, screenOut.b);
  EXPECT_EQ(line.status(0), 0x0080);
  transmitAll(line, "out");
  EXPECT_EQ(drain(screenOut.a), "out");
  EXPECT_EQ(drain(keys.a), "");
  keys.closeB();  // the caller's side hangs up
  // The output pipe still has its reader, so this shows that losing the input side alone is enough
  // to lose the carrier.
  EXPECT_EQ(line.status(0), 0);
}

TEST(StreamLine, NonBlockingSocketWaitsForRoom) {
  FdPair sp;
  makeSocketPair(sp);
  // A small send buffer against 30000 bytes makes the socket refuse writes for a while, which the
  // line has to wait out without losing a byte.
  int small = 4096;
  ::setsockopt(sp.a, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::fcntl(sp.a, F_SETFL, ::fcntl(sp.a, F_GETFL) | O_NONBLOCK);
  std::string sent;
  // The repeating alphabet makes lost or swapped bytes visible: byte 25 is Z and byte 26 is A
  // again.
  for (int i = 0; i < 30000; ++i) sent.push_back(static_cast<char>('A' + i % 26));

  std::string received;
  // The reader has to run alongside the sender, or the full buffer would never empty. It alone
  // touches received until the join below.
  std::thread reader([&] {
    char buf[1024];
    while (received.size() < sent.size()) {
      ssize_t n = ::read(sp.b, buf, sizeof buf);
      if (n <= 0) break;
      received.append(buf, static_cast<std::size_t>(n));
    }
  });
  TextScreen screen;
  StreamLine line(screen, sp.a, sp.a);
  transmitAll(line, sent);
  reader.join();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
  EXPECT_EQ(line.status(0), 0x0080);
}

// Fills a blocking connection to the brim, the way a caller who reads nothing leaves it.
void fillUp(int fd) {
  // Non-blocking mode lets a full connection answer with an error instead of hanging this helper;
  // the saved flags go back at the end, since the tests need a blocking descriptor.
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  char block[4096] = {};
  while (::write(fd, block, sizeof block) > 0) {
  }
  // A block of 4096 can be refused while a few bytes would still fit, so single bytes take up the
  // rest.
  while (::write(fd, block, 1) > 0) {
  }
  ::fcntl(fd, F_SETFL, flags);
}

// A caller whose connection takes no byte (a full socket, a pipe nobody reads)
// holds the runner only up to the stall limit: then the carrier counts as lost
// and nothing more waits.
TEST(StreamLine, AConnectionThatTakesNoByteWithinTheLimitIsALostCarrier) {
  for (bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    FdPair ends;
    if (socket) {
      makeSocketPair(ends);
    } else {
      makePipe(ends);
    }
    // Either end of a socket pair can write, but in a pipe only b can.
    const int out = socket ? ends.a : ends.b;
    fillUp(out);
    TextScreen screen;
    // The last argument is the stall limit in milliseconds, far below the 30000 of
    // kLineStallLimitMs, so the wait is short.
    StreamLine line(screen, out, out, 100);
    // Being full is not yet a lost carrier; it takes a send that waits out the limit.
    EXPECT_EQ(line.status(0), 0x0080);
    transmitAll(line, "banner");
    EXPECT_EQ(line.status(0), 0);
    line.flush(0);
    transmitAll(line, "more");  // once gone, nothing waits any more
    EXPECT_EQ(line.status(0), 0);
    EXPECT_NE(::fcntl(out, F_GETFL) & O_NONBLOCK, O_NONBLOCK) << "the BBS's blocking mode stays";
  }
}

TEST(StreamLine, ClosedDescriptorIsNoCarrier) {
  // Duplicating and then closing gives a number that was valid a moment ago and is now closed.
  // Every call on such a line must be harmless.
  int fd = ::dup(0);
  ASSERT_GE(fd, 0);
  ::close(fd);
  TextScreen screen;
  FixedEnvironment env({"VELGATE_LINE=fd:" + std::to_string(fd)});
  auto line = makeCallerLine(env, screen);
  line->init(0);
  EXPECT_EQ(line->status(0), 0);
  transmitAll(*line, "x");
  line->flush(0);
  line->deinit(0);
}

// The real "stdio" setting, in a child whose fd 0 and 1 are a socket, as a BBS
// that runs its doors on standard input and output sets it up.
TEST(StreamLine, StdioSettingUsesStandardInputAndOutput) {
  FdPair sp;
  makeSocketPair(sp);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child closes its copy of sp.a because, while it held the caller's end itself, the parent's
  // close would not show up as a hang-up.
  if (pid == 0) {
    ::dup2(sp.b, 0);
    ::dup2(sp.b, 1);
    ::close(sp.a);
    ::close(sp.b);
    TextScreen screen;
    FixedEnvironment env({"VELGATE_LINE=stdio"});
    auto line = makeCallerLine(env, screen);
    line->init(0);
    const std::uint16_t first = line->status(0);
    line->localWrite(0, 'L');  // local output stays on the local screen
    transmitAll(*line, "stdio ok");
    line->flush(0);
    // Wait for the parent to hang up, then report what status said.
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    // The findings travel back as bits of the exit code, 1 + 2 + 4 = 7 when all hold, because a
    // failed expectation in the child would not reach the parent's results. _exit leaves without
    // running the exit handlers of the copied test program.
    const std::uint16_t after = line->status(0);
    ::_exit((first == 0x0080 ? 1 : 0) | (after == 0 ? 2 : 0) | (screen.charAt(1, 1) == 'L' ? 4 : 0));
  }
  // With the parent's copy of the child's end gone, the read below returns 0 if the child dies
  // early, instead of blocking.
  sp.closeB();
  std::string got;
  char buf[64];
  // The eight bytes of the message may arrive in several pieces.
  while (got.size() < 8) {
    ssize_t n = ::read(sp.a, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "stdio ok");
  // This must come before waitpid: the child waits for the hang-up and the parent for the child,
  // so the other order would never finish.
  sp.closeA();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7) << "1 carrier at first, 2 no carrier after hang-up, 4 local write on screen";
}

// ---- every backend: local writes and the watchdog -----------------------------

TEST(CallerLines, LocalWritesGoToTheLocalScreenNeverToTheCaller) {
  FdPair sp;
  makeSocketPair(sp);
  TextScreen screenA, screenB, screenC;
  StreamLine stream(screenA, sp.a, sp.a);
  SerialLine serial(screenB, "/nonexistent/ttyS9");
  NoCarrierLine none(screenC);
  // Holds references, so copying an Item in the loop still works on the same line and screen.
  struct Item {
    const char* name;
    LocalScreenLine& line;
    TextScreen& screen;
  };
  for (Item item : {Item{"stream", stream, screenA}, Item{"serial", serial, screenB}, Item{"none", none, screenC}}) {
    SCOPED_TRACE(item.name);
    item.line.init(0);
    for (char c : std::string("\x1b[1;32mV")) item.line.localWrite(0, static_cast<std::uint8_t>(c));
    EXPECT_EQ(item.screen.charAt(1, 1), 'V');
    // The escape sequence takes up no cell, so V lands at the top left. Green is 2 and bold adds
    // the intensity bit 8, giving 0x0A.
    EXPECT_EQ(item.screen.attrAt(1, 1), 0x0A);

    EXPECT_FALSE(item.line.watchdogEnabled());
    item.line.watchdog(0, true);
    EXPECT_TRUE(item.line.watchdogEnabled());
    item.line.watchdog(0, false);
    EXPECT_FALSE(item.line.watchdogEnabled());
  }
  // Checked after the loop: nothing drawn locally may have reached the socket.
  EXPECT_EQ(drain(sp.b), "");
  EXPECT_EQ(stream.status(0), 0x0080);
}

// ---- serial device ------------------------------------------------------------

TEST(SerialLine, MissingDeviceMeansNoCarrier) {
  TextScreen screen;
  SerialLine line(screen, "/nonexistent/ttyS9");
  line.init(3);
  EXPECT_FALSE(line.isOpen());
  EXPECT_EQ(line.status(3), 0);
  transmitAll(line, "x");
  line.flush(3);
  line.deinit(3);
}

// A pseudo-terminal stands for the serial port: the line opens the slave by name, while the test
// plays the far end on the master.
class PtyLine : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    slaveName_ = ::ptsname(master_);
    // The test's own hold on the terminal, to see what the line did to its settings.
    watch_ = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watch_, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(watch_, &t), 0);
    // These flags start as the opposite of what an open line should have, and the speed is set to
    // 2400, so a change or a missed restore shows up.
    t.c_lflag |= ICANON | ECHO;
    t.c_oflag |= OPOST | ONLCR;
    t.c_cflag |= HUPCL | CLOCAL;
    ::cfsetispeed(&t, B2400);
    ::cfsetospeed(&t, B2400);
    ASSERT_EQ(::tcsetattr(watch_, TCSANOW, &t), 0);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when either descriptor may still be
    // -1.
    if (watch_ >= 0) ::close(watch_);
    if (master_ >= 0) ::close(master_);
  }
  termios settings() const {
    termios t{};
    EXPECT_EQ(::tcgetattr(watch_, &t), 0);
    return t;
  }
  // Keeping watch_ open also keeps the master readable and the settings alive after the line has
  // closed its own descriptor.
  int master_ = -1, watch_ = -1;
  std::string slaveName_;
};

TEST_F(PtyLine, RawWhileOpenKeepsSpeedAndRestoresWithoutHangUp) {
  TextScreen screen;
  SerialLine line(screen, slaveName_);
  line.init(0);
  ASSERT_TRUE(line.isOpen());

  termios t = settings();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & CLOCAL, 0u) << "carrier detect must count";
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B2400));

  // Raw: a LF leaves as it is, no CR put in front.
  transmitAll(line, kLineBytes);
  transmitAll(line, "\n");
  line.flush(0);
  EXPECT_EQ(drain(master_), kLineBytes + "\n");

  line.deinit(0);
  EXPECT_FALSE(line.isOpen());
  t = settings();
  EXPECT_NE(t.c_lflag & ICANON, 0u);
  EXPECT_NE(t.c_oflag & OPOST, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  // HUPCL is the one exception to the restore: SetUp turned it on, yet it has to stay off after
  // the line is closed.
  EXPECT_EQ(t.c_cflag & HUPCL, 0u) << "closing must not drop DTR";
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B2400));

  transmitAll(line, "gone");  // after deinit nothing goes out
  EXPECT_EQ(drain(master_), "");
}

TEST_F(PtyLine, NamedDeviceWinsOverThePortAndInitTwiceKeepsOneOpen) {
  TextScreen screen;
  SerialLine line(screen, slaveName_);
  // Port 7 would mean /dev/ttyS7, so the byte arriving at the master proves that the named device
  // was opened instead.
  line.init(7);
  line.init(7);
  transmitAll(line, "z");
  EXPECT_EQ(drain(master_), "z");
  // A pseudo-terminal has no modem lines; whatever it says, asking must be safe.
  EXPECT_EQ(line.status(7) & ~0x0080, 0);
  line.deinit(7);
}

// A terminal whose other end reads nothing fills up; the line then counts as
// without a carrier, and closing it does not wait for what it still holds.
TEST_F(PtyLine, ATerminalThatTakesNoByteWithinTheLimitIsALostCarrier) {
  TextScreen screen;
  SerialLine line(screen, slaveName_, 100);
  line.init(0);
  ASSERT_TRUE(line.isOpen());
  int sent = 0;
  std::string block(4096, 'x');
  // The 4 MiB bound ends the loop if the terminal never fills up. The count is of bytes handed
  // over, not of bytes accepted.
  while (sent < 4 * 1024 * 1024 && !line.stalled()) {
    transmitAll(line, block);
    sent += static_cast<int>(block.size());
  }
  EXPECT_TRUE(line.stalled()) << "still taking bytes after " << sent;
  EXPECT_EQ(line.status(0), 0);
  line.flush(0);
  transmitAll(line, "more");
  line.deinit(0);
  EXPECT_FALSE(line.isOpen());
  std::string got;
  char buf[65536];
  // Collects what the terminal took before the stall; the zero-timeout poll ends the loop once
  // nothing is left, where another read would block.
  for (ssize_t n; (n = ::read(master_, buf, sizeof buf)) > 0 && got.size() < static_cast<std::size_t>(sent);) {
    got.append(buf, static_cast<std::size_t>(n));
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
  }
  EXPECT_EQ(got.find("more"), std::string::npos) << "nothing goes out once the line is given up";
}

}  // namespace
}  // namespace velgate
