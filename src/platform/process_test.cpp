#include "platform/process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/hangup.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

// The child writes its process group to a file, then does `then` with the
// caller's connection as descriptor `fd`.
ChildRun doorOn(int fd, const std::string& groupFile, const std::string& then) {
  ChildRun c;
  c.program = "/bin/sh";
  c.arguments = {"-c", "cut -d' ' -f5 /proc/$$/stat > " + groupFile + "; " + then};
  c.ownGroup = true;
  c.watchFd = fd;
  c.lineStallLimitMs = 300;
  return c;
}

bool groupGone(const std::string& groupFile) {
  const std::string text = testing::readFile(groupFile);
  if (text.empty()) return false;
  const pid_t group = static_cast<pid_t>(std::stol(text));
  for (int i = 0; i < 400; ++i) {
    if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A caller's connection that goes while the door has it ends the door as a
// hang-up would: one that takes nothing (nobody reads, the door writes on), and
// one the caller closes. A door on a connection that stays ends as it ends.
TEST(DoorWatch, AConnectionThatGoesEndsTheDoorsGroup) {
  struct Case {
    const char* what;
    const char* door;
    bool closeCaller;
    bool lost;
    int exit;
  };
  const Case cases[] = {
      {"nobody reads", "yes >&3", false, true, -1},
      {"the caller hangs up", "sleep 30 & wait", true, true, -1},
      {"a door that ends", "printf hello >&3; exit 4", false, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetHangup();
    testing::TempDir dir;
    const std::string groupFile = dir / "group";
    int ends[2];
    // Only the door's end goes to the door: the caller's stays with the caller.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ::fcntl(ends[1], F_SETFD, 0);
    // The door's end as descriptor 3 of the child.
    ChildRun door = doorOn(3, groupFile, std::string(c.door));
    door.arguments[1] = "exec 3>&" + std::to_string(ends[1]) + "; " + door.arguments[1];
    door.watchFd = ends[1];
    std::thread closer;
    if (c.closeCaller)
      closer = std::thread([&] {
        for (int i = 0; i < 2000 && testing::readFile(groupFile).empty(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::close(ends[0]);
      });
    const auto started = std::chrono::steady_clock::now();
    const int rc = PosixProcessRunner().run(door);
    const auto took = std::chrono::steady_clock::now() - started;
    if (closer.joinable()) closer.join();
    EXPECT_EQ(rc, c.exit);
    EXPECT_EQ(hangupSignal() != 0, c.lost);
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_TRUE(groupGone(groupFile));
    if (!c.closeCaller) ::close(ends[0]);
    ::close(ends[1]);
  }
  resetHangup();
}

}  // namespace
}  // namespace velgate
