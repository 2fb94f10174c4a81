// Several machines on one installation: runners of 16 nodes enter one door at
// once through two GlusterFS clients of one volume, as two machines sharing an
// installation would, and no count, caller entry or record may be lost.
//
// The volume lives inside a network namespace of its own (a veth pair with a
// private address), because gluster refuses loopback addresses for a brick:
// glusterd, the brick and both clients talk only inside it. Everything is
// made and taken down by the test, and each process of the suite uses its own
// namespace, state directory and volume name. Root only, with GlusterFS
// (glusterfs-server, glusterfs-client), iproute2 and FUSE; skipped otherwise,
// except under CI=true: there a volume that cannot be had fails every test, so
// that CI never stays green without the test having run.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/client_cache.h"
#include "shared/door_record.h"
#include "testkit/installation_files.h"
#include "testkit/program_run.h"
#include "testkit/testkit.h"

namespace {

using velgate::DoorRecord;
using velgate::DropFileKind;
namespace vt = velgate::testing;

constexpr long kFuseSuperMagic = 0x65735546;

using VolumeSettings = std::vector<std::pair<std::string, std::string>>;

// The volume as docs/several-nodes.md shows it: quick-read off, so that no
// client serves a small file from its own copy.
const VolumeSettings kReadmeSettings = {{"performance.quick-read", "off"}};
// The volume exactly as `gluster volume create` makes it (quick-read on).
const VolumeSettings kAsCreated = {};

// ---------------------------------------------------------------------------
// Shell steps of the set-up, each logged with its output for a failure report.

struct Step {
  int status = -1;
  std::string output;
  bool ok() const { return status == 0; }
};

Step run(const std::string& command) {
  Step s;
  std::string full = command + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p) return s;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) s.output.append(buf, n);
  int rc = pclose(p);
  s.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return s;
}

bool executable(const char* path) { return access(path, X_OK) == 0; }

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

std::optional<pid_t> pidFrom(const std::string& pidFile) {
  std::string text = vt::readFile(pidFile);
  if (text.empty()) return std::nullopt;
  long pid = std::strtol(text.c_str(), nullptr, 10);
  if (pid <= 1) return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Ends one process that the test started (known by its pid file), politely first.
void endProcess(const std::string& pidFile) {
  auto pid = pidFrom(pidFile);
  if (!pid || !alive(*pid)) return;
  kill(*pid, SIGTERM);
  for (int i = 0; i < 100 && alive(*pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (alive(*pid)) kill(*pid, SIGKILL);
}

bool isFuseMount(const std::string& dir) {
  struct statfs st {};
  return statfs(dir.c_str(), &st) == 0 && st.f_type == kFuseSuperMagic;
}

// ---------------------------------------------------------------------------
// One volume of one brick, mounted by two separate clients.

class GlusterVolume {
 public:
  // Why the volume cannot be had here, or nullopt.
  static std::optional<std::string> unavailable() {
    if (geteuid() != 0) return "needs root (network namespace, glusterd, FUSE mounts)";
    for (const char* tool : {"/usr/sbin/glusterd", "/usr/sbin/gluster", "/usr/sbin/glusterfs"})
      if (!executable(tool))
        return std::string("GlusterFS is not installed (") + tool + "): install glusterfs-server and glusterfs-client";
    if (run("command -v ip && command -v nsenter").status != 0) return "needs ip (iproute2) and nsenter (util-linux)";
    // A fresh machine may not have loaded the module yet.
    if (access("/dev/fuse", R_OK | W_OK) != 0) run("modprobe fuse");
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse (modprobe fuse failed)";
    return std::nullopt;
  }

  GlusterVolume()
      : ns_("velgate-gl-" + std::to_string(getpid())), volume_("vgvol" + std::to_string(getpid())) {}

  ~GlusterVolume() { stop(); }

  // Empty on success, else what failed with its output.
  std::string start(const VolumeSettings& settings) {
    const std::string d = dir_.path();
    vt::makeDirs(d + "/state");
    vt::makeDirs(d + "/run");
    vt::makeDirs(d + "/logs");
    vt::makeDirs(brick());
    for (int m = 0; m < 2; ++m) vt::makeDirs(mount(m));

    std::string err;
    auto step = [&](const std::string& what, const std::string& command) {
      if (!err.empty()) return;
      Step s = run(command);
      if (!s.ok()) err = what + " failed (" + std::to_string(s.status) + "): " + command + "\n" + s.output;
    };
    // One left by a run of this process id that was killed before its clean-up.
    if (run("ip netns list | grep -qw " + ns_).ok()) run("ip netns del " + ns_);
    step("network namespace", "ip netns add " + ns_);
    if (!err.empty()) return err;
    madeNamespace_ = true;
    const std::string ipn = "ip -n " + ns_ + " ";
    step("loopback", ipn + "link set lo up");
    step("veth pair", ipn + "link add vg0 type veth peer name vg1");
    step("address", ipn + "addr add " + std::string(kAddress) + "/24 dev vg0");
    step("link up", ipn + "link set vg0 up && " + ipn + "link set vg1 up");
    if (!err.empty()) return err;

    // A glusterd of the test's own: its state, run directory and command socket
    // in the temporary directory, so nothing of a system glusterd is touched.
    vt::writeFile(d + "/glusterd.vol",
                  "volume management\n"
                  "    type mgmt/glusterd\n"
                  "    option working-directory " + d + "/state\n"
                  "    option run-directory " + d + "/run\n"
                  "    option glusterd-sockfile " + socket() + "\n"
                  "    option transport-type socket\n"
                  "    option transport.address-family inet\n"
                  "    option transport.socket.listen-port 24007\n"
                  "    option ping-timeout 0\n"
                  "    option event-threads 1\n"
                  "end-volume\n");
    step("glusterd", inNamespace("/usr/sbin/glusterd -f " + quote(d + "/glusterd.vol") + " -p " +
                                 quote(glusterdPid()) + " -l " + quote(d + "/logs/glusterd.log")));
    if (!err.empty()) return err;
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
      up = run(cli("volume list")).ok();
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!up) return "glusterd did not answer:\n" + vt::readFile(d + "/logs/glusterd.log");
    step("volume create", cli("volume create " + volume_ + " " + std::string(kAddress) + ":" + brick() + " force"));
    if (!err.empty()) return err;
    madeVolume_ = true;
    for (const auto& [option, value] : settings)
      step("volume set", cli("volume set " + volume_ + " " + option + " " + value));
    step("volume start", cli("volume start " + volume_));
    if (!err.empty()) return err;

    for (int m = 0; m < 2; ++m)
      if (err = mountClient(m); !err.empty()) return err;
    return {};
  }

  // Starts machine m's client and mounts the volume with it; empty on success.
  std::string mountClient(int m) {
    const std::string d = dir_.path();
    const std::string tag = "client" + std::to_string(m);
    const std::string command = inNamespace("/usr/sbin/glusterfs --volfile-server=" + std::string(kAddress) +
                                            " --volfile-id=/" + volume_ + " --log-file=" +
                                            quote(d + "/logs/" + tag + ".log") + " --pid-file=" +
                                            quote(clientPid(m)) + " " + quote(mount(m)));
    Step s = run(command);
    if (!s.ok()) return "mount " + tag + " failed (" + std::to_string(s.status) + "): " + command + "\n" + s.output;
    bool mounted = false;
    for (int i = 0; i < 100 && !mounted; ++i) {
      mounted = isFuseMount(mount(m));
      if (!mounted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!mounted) return "client " + tag + " did not mount:\n" + vt::readFile(d + "/logs/" + tag + ".log");
    mounted_[static_cast<std::size_t>(m)] = true;
    return {};
  }

  // Machine m's client dies at once (a crash, a machine switched off): its
  // connection to the brick closes, and the brick lets go of its locks.
  void killClient(int m) {
    if (auto pid = pidFrom(clientPid(m)); pid && alive(*pid)) kill(*pid, SIGKILL);
  }

  // Machine m back after its client died: the dead mount goes, a new client mounts.
  std::string remountClient(int m) {
    if (auto pid = pidFrom(clientPid(m)))
      for (int i = 0; i < 100 && alive(*pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run("umount -l " + quote(mount(m)));
    mounted_[static_cast<std::size_t>(m)] = false;
    return mountClient(m);
  }

  void stop() {
    for (int m = 0; m < 2; ++m) {
      if (!mounted_[static_cast<std::size_t>(m)]) continue;
      if (!run("umount " + quote(mount(m))).ok()) run("umount -l " + quote(mount(m)));
      endProcess(clientPid(m));
      mounted_[static_cast<std::size_t>(m)] = false;
    }
    if (madeVolume_) {
      run(cli("volume stop " + volume_ + " force"));
      run(cli("volume delete " + volume_));
      madeVolume_ = false;
    }
    // The brick process, should the volume's stop have left it running.
    for (const std::string& name : vt::listDir(dir_ / "run/vols/" + volume_))
      if (name.ends_with(".pid")) endProcess(dir_ / ("run/vols/" + volume_ + "/" + name));
    endProcess(glusterdPid());
    if (madeNamespace_) {
      run("ip netns del " + ns_);
      madeNamespace_ = false;
    }
  }

  std::string mount(int m) const { return dir_ / ("mnt" + std::to_string(m)); }
  std::string brick() const { return dir_ / "brick"; }
  std::string local(std::string_view rel) const { return dir_ / ("local/" + std::string(rel)); }
  std::string log(const std::string& name) const { return vt::readFile(dir_ / ("logs/" + name)); }

  const std::string& name() const { return volume_; }

  Step set(const std::string& option, const std::string& value) {
    return run(cli("volume set " + volume_ + " " + option + " " + value));
  }

 private:
  static constexpr const char* kAddress = "10.213.7.1";

  std::string inNamespace(const std::string& command) const {
    return "nsenter --net=/run/netns/" + ns_ + " " + command;
  }
  std::string cli(const std::string& args) const {
    return inNamespace("/usr/sbin/gluster --mode=script --glusterd-sock=" + quote(socket()) + " " + args);
  }
  std::string socket() const { return dir_ / "glusterd.socket"; }
  std::string glusterdPid() const { return dir_ / "glusterd.pid"; }
  std::string clientPid(int m) const { return dir_ / ("client" + std::to_string(m) + ".pid"); }

  vt::TempDir dir_;
  std::string ns_, volume_;
  bool madeNamespace_ = false, madeVolume_ = false;
  std::array<bool, 2> mounted_{};
};

// ---------------------------------------------------------------------------
// The installation: C: is the volume (C:\VELGATE holds doors.lck and the caller
// logs), seen by each node through its machine's client; D: is the node's own
// local disk with its program directory (the velgate link, Velgate.cfg and the
// node's lastuser.bbs) and the drop files.

void putU16(std::string& b, std::size_t at, int v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
int u16At(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

std::string callerRecord(const std::string& name) { return vt::callerRecordBytes({.name = name}); }

DoorRecord openDoor(std::string_view name, int timesOpened, std::string_view outputFile = "D:\\DOORS\\") {
  DoorRecord d;
  d.name = name;
  d.minWait = 0;
  d.playLength = 30;
  d.playsPerDay = 32767;
  d.timesOpened = static_cast<std::int16_t>(timesOpened);
  d.statisticsName = "A test door";
  d.doorMode = static_cast<std::uint8_t>(DropFileKind::Dorinfo);
  d.outputFile = outputFile;  // D: is each machine's own disk
  // A run batch on the volume for every entry, "run" by /bin/true as COMSPEC.
  d.directExec = 1;
  d.commands[0] = "rem the door";
  return d;
}

std::string recordBytes(const DoorRecord& d) { return vt::doorBytes(d); }

using LogEntry = vt::CallerLogEntry;
std::vector<LogEntry> parseLog(const std::string& bytes) { return vt::parseCallerLog(bytes); }

struct Today {
  int month, day;
  bool operator==(const Today&) const = default;
};

Today today() {
  time_t t = time(nullptr);
  struct tm tm {};
  localtime_r(&t, &tm);
  return {tm.tm_mon + 1, tm.tm_mday};
}

using vt::binDir;

// Runs a program to its end in an environment of `envText` alone, its output
// dropped; its exit code, -1 when it could not start or was killed.
int runProgram(std::vector<std::string> argText, const std::vector<std::string>& envText) {
  vt::EnvChanges env;
  for (const std::string& e : envText) env[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
  const std::string program = argText.front();
  argText.erase(argText.begin());
  return vt::runProgram(program, argText,
                        {.env = env, .cleanEnvironment = true, .out = vt::Output::Discarded, .err = vt::Output::Discarded})
      .exitCode;
}

constexpr int kNodes = 16;  // 8 on each machine
constexpr int kRunsPerNode = 100;
constexpr int kFirstCount = 1000;

class Installation {
 public:
  // `base`: the installation's directory on the volume and on each local disk,
  // so that the tests of one volume never share a file. `sharedDropFiles`: the
  // door's drop files go to C:\BASE\DROP\ on the volume, not to the local disk.
  Installation(GlusterVolume& volume, std::string base, bool sharedDropFiles = false)
      : volume_(volume), base_(std::move(base)) {
    vt::makeDirs(volume_.mount(0) + "/" + base_ + "/DROP");
    vt::makeDirs(local("DOORS"));
    doors_ = recordBytes(openDoor("FIRST", 0)) +
             recordBytes(openDoor("CROWD", kFirstCount, sharedDropFiles ? "C:\\" + base_ + "\\DROP\\" : "D:\\DOORS\\")) +
             recordBytes(openDoor("LAST", 7));
    vt::writeFile(volume_.mount(0) + "/" + base_ + "/doors.lck", doors_);
  }

  // Node n's program directory, on its machine's local disk, for a caller named `caller`.
  void addNode(int node, const std::string& caller) {
    std::string dir = local("NODE" + std::to_string(node));
    vt::makeDirs(dir);
    std::string link = dir + "/velgate";
    if (symlink((binDir() + "/velgate").c_str(), link.c_str()) != 0) ADD_FAILURE() << "cannot link " << link;
    vt::writeFile(dir + "/Velgate.cfg", vt::velgateConfigText("Test BBS", "Sam", "Sysop", "D:\\NODE" + std::to_string(node),
                                                              "C:\\" + base_ + "\\"));
    vt::writeFile(dir + "/lastuser.bbs", callerRecord(caller));
  }

  // The machine a node runs on: nodes 1-8 on the first, 9-16 on the second.
  int machineOf(int node) const { return node <= kNodes / 2 ? 0 : 1; }

  int enter(int node) const {
    const std::string program = local("NODE" + std::to_string(node)) + "/velgate";
    return runProgram({program, std::to_string(node), "0", "1", "1", "CROWD"},
                      {"PATH=/usr/bin:/bin",
                       "VELGATE_DRIVES=C=" + volume_.mount(machineOf(node)) + ";D=" + local(""),
                       "VELGATE_LINE=none", "VELGATE_CONSOLE=headless", "VELGATE_LOG=" + runLog(node),
                       "COMSPEC=/bin/true"});
  }

  // Node n's run log, on its machine's local disk.
  std::string runLog(int node) const { return local("NODE" + std::to_string(node) + "/velgate.log"); }
  // Every line of every node's run log.
  std::vector<std::string> runLogLines() const {
    std::vector<std::string> lines;
    for (int node = 1; node <= kNodes; ++node) {
      std::string text = vt::readFile(runLog(node));
      for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
      }
    }
    return lines;
  }
  // What the installation's directory on the volume holds, read in the brick itself.
  std::vector<std::string> filesOnBrick(std::string_view dir = "") const {
    return vt::listDir(volume_.brick() + "/" + base_ + (dir.empty() ? "" : "/" + std::string(dir)));
  }

  // Every node enters the door kRunsPerNode times, all nodes started together.
  // The exit codes, node by node.
  std::vector<std::vector<int>> crowd() const {
    std::vector<std::vector<int>> codes(kNodes);
    std::vector<std::thread> threads;
    for (int node = 1; node <= kNodes; ++node)
      threads.emplace_back([&, node] {
        for (int i = 0; i < kRunsPerNode; ++i) codes[static_cast<std::size_t>(node - 1)].push_back(enter(node));
      });
    for (std::thread& t : threads) t.join();
    return codes;
  }

  // What the volume holds, read in the brick itself.
  std::string doorsOnBrick() const { return vt::readFile(volume_.brick() + "/" + base_ + "/doors.lck"); }
  std::string logOnBrick() const { return vt::readFile(volume_.brick() + "/" + base_ + "/CROWD.lck"); }
  const std::string& doorsWritten() const { return doors_; }

 private:
  std::string local(std::string_view rel) const { return volume_.local(base_ + "/" + std::string(rel)); }

  GlusterVolume& volume_;
  std::string base_;
  std::string doors_;
};

// Whether this run is CI's, where a test that cannot run must fail, not skip.
bool underCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// The suites of this file: each makes a volume of its own with the settings of
// its kind and shares it between its tests (ctest runs each test in a process
// of its own, so there each test has a fresh volume).
class TwoMachines : public ::testing::Test {
 protected:
  static void startVolume(const VolumeSettings& settings) {
    if (auto why = GlusterVolume::unavailable()) {
      skipReason_ = new std::string("GlusterFS volume not available: " + *why);
      return;
    }
    volume_ = new GlusterVolume();
    std::string err = volume_->start(settings);
    if (!err.empty()) {
      // Installed but not startable here (no network namespaces, no FUSE in a container...).
      skipReason_ = new std::string("GlusterFS could not be started: " + err);
      delete volume_;
      volume_ = nullptr;
    }
  }
  static void SetUpTestSuite() { startVolume(kReadmeSettings); }
  static void TearDownTestSuite() {
    delete volume_;
    volume_ = nullptr;
    delete skipReason_;
    skipReason_ = nullptr;
  }
  void SetUp() override {
    if (!skipReason_) return;
    if (underCi()) FAIL() << *skipReason_ << "\n(CI=true: the two-machine test must run here)";
    GTEST_SKIP() << *skipReason_;
  }

  // Checks the files on the brick after a crowd of entries: the door counted
  // once per grant, its neighbours untouched, every caller once in the log with
  // all their plays of today, every record whole.
  static void expectNothingLost(const Installation& inst, const std::vector<std::vector<int>>& codes,
                                const std::map<std::string, int>& playsByCaller, const Today& day) {
    int grants = 0;
    for (int node = 1; node <= kNodes; ++node)
      for (int code : codes[static_cast<std::size_t>(node - 1)]) {
        EXPECT_EQ(code, 0) << "node " << node;
        grants += code == 0;
      }
    EXPECT_EQ(grants, kNodes * kRunsPerNode);

    std::string doors = inst.doorsOnBrick();
    const std::string& written = inst.doorsWritten();
    ASSERT_EQ(doors.size(), written.size()) << "doors.lck holds whole records only";
    EXPECT_EQ(u16At(doors, DoorRecord::kSize + DoorRecord::kTimesOpened), kFirstCount + grants)
        << "timesOpened lost " << kFirstCount + grants - u16At(doors, DoorRecord::kSize + DoorRecord::kTimesOpened);
    EXPECT_EQ(doors.substr(0, DoorRecord::kSize), written.substr(0, DoorRecord::kSize)) << "the door before";
    EXPECT_EQ(doors.substr(2 * DoorRecord::kSize), written.substr(2 * DoorRecord::kSize)) << "the door after";
    std::string counted = doors.substr(DoorRecord::kSize, DoorRecord::kSize);
    std::string expected = written.substr(DoorRecord::kSize, DoorRecord::kSize);
    putU16(expected, DoorRecord::kTimesOpened, u16At(counted, DoorRecord::kTimesOpened));
    EXPECT_EQ(counted, expected) << "only timesOpened of the counted door changes";

    std::string log = inst.logOnBrick();
    EXPECT_EQ(log.size() % 50, 0u) << "the caller log holds whole entries only";
    EXPECT_EQ(log.size(), playsByCaller.size() * 50) << "one entry per caller";
    std::map<std::string, int> seen;
    for (const LogEntry& e : parseLog(log)) {
      SCOPED_TRACE(e.key);
      ++seen[e.key];
      EXPECT_EQ(e.lengthByte, 35);
      auto want = playsByCaller.find(e.key);
      ASSERT_NE(want, playsByCaller.end()) << "an entry of no caller";
      EXPECT_EQ(e.totalPlays, want->second);
      EXPECT_EQ(e.playsToday, want->second);
      EXPECT_EQ(e.lastMonth, day.month);
      EXPECT_EQ(e.lastDay, day.day);
    }
    for (const auto& [caller, plays] : playsByCaller) EXPECT_EQ(seen[caller], 1) << caller;
    expectNoLeftovers(inst);
  }

  using CrowdCheck = void (*)(const Installation&, const std::vector<std::vector<int>>&,
                              const std::map<std::string, int>& playsByCaller, const Today&);
  // The two crowds every volume is tried with: one caller on every node, whose
  // drop files share one directory; and sixteen callers' first visits at once.
  static void oneCallerOnEveryNode(CrowdCheck check) {
    Installation inst(*volume_, "ONE", /*sharedDropFiles=*/true);
    for (int node = 1; node <= kNodes; ++node) inst.addNode(node, "Caller One");
    crowdAndCheck(inst, {{"Caller One", kNodes * kRunsPerNode}}, check);
  }
  static void sixteenCallersFirstVisits(CrowdCheck check) {
    Installation inst(*volume_, "SIXTEEN");
    std::map<std::string, int> plays;
    for (int node = 1; node <= kNodes; ++node) {
      std::string caller = "Caller " + std::to_string(node);
      inst.addNode(node, caller);
      plays[caller] = kRunsPerNode;
    }
    crowdAndCheck(inst, plays, check);
  }
  static void crowdAndCheck(Installation& inst, const std::map<std::string, int>& plays, CrowdCheck check) {
    const Today before = today();
    auto codes = inst.crowd();
    if (!(today() == before)) GTEST_SKIP() << "midnight passed during the runs";
    check(inst, codes, plays, before);
  }

  // Nothing of a run stays on the volume: no run batch, no drop file's
  // temporary, no first caller log's temporary.
  static void expectNoLeftovers(const Installation& inst) {
    for (std::string_view dir : {"", "DROP"})
      for (const std::string& name : inst.filesOnBrick(dir)) {
        const bool leftover = (name.starts_with("dr") && name.ends_with("$.bat")) ||
                              (name.starts_with("dp") && name.ends_with("$.tmp")) || name.ends_with(".$$$");
        EXPECT_FALSE(leftover) << "left on the volume: " << dir << "/" << name;
      }
  }

  static GlusterVolume* volume_;
  static std::string* skipReason_;
};

GlusterVolume* TwoMachines::volume_ = nullptr;
std::string* TwoMachines::skipReason_ = nullptr;

TEST_F(TwoMachines, OneCallerOnSixteenNodesLosesNoCount) { oneCallerOnEveryNode(expectNothingLost); }

TEST_F(TwoMachines, SixteenCallersFirstVisitsTogetherEachGetOneEntry) { sixteenCallersFirstVisits(expectNothingLost); }

// The locks of the platform layer alone, without the runner around them (which
// happens to ask for the file's size under its locks): a counter kept by four
// processes on each machine, each turn a lock, a read, a write one higher.
TEST_F(TwoMachines, ALockedCounterKeepsEveryIncrementOfBothMachines) {
  constexpr int kPerMachine = 4, kTurns = 100;
  vt::makeDirs(volume_->mount(0) + "/COUNTER");
  vt::writeFile(volume_->mount(0) + "/COUNTER/count", std::string(4, '\0'));
  std::vector<int> codes(2 * kPerMachine, -1);
  std::vector<std::thread> threads;
  for (int p = 0; p < 2 * kPerMachine; ++p)
    threads.emplace_back([&, p] {
      codes[static_cast<std::size_t>(p)] =
          runProgram({binDir() + "/lock_counter", volume_->mount(p % 2) + "/COUNTER/count", std::to_string(kTurns)},
                     {"PATH=/usr/bin:/bin"});
    });
  for (std::thread& t : threads) t.join();
  for (int code : codes) EXPECT_EQ(code, 0);
  std::string count = vt::readFile(volume_->brick() + "/COUNTER/count");
  ASSERT_EQ(count.size(), 4u);
  EXPECT_EQ(u16At(count, 0) | (u16At(count, 2) << 16), 2 * kPerMachine * kTurns);
}

// Velconf's F3 and velhook on two machines at the same moment: each appends
// doors to one doors.lck, one open of the database per door. Every door of
// both machines must be there once, whole, and nothing written over.
TEST_F(TwoMachines, TwoMachinesAppendingDoorsAtOnceKeepEveryDoor) {
  constexpr int kPerProcess = 40, kProcesses = 4;  // two on each machine
  vt::makeDirs(volume_->mount(0) + "/APPEND");
  vt::writeFile(volume_->mount(0) + "/APPEND/doors.lck", recordBytes(openDoor("FIRST", 0)));
  std::vector<int> codes(kProcesses, -1);
  std::vector<std::thread> threads;
  for (int p = 0; p < kProcesses; ++p)
    threads.emplace_back([&, p] {
      codes[static_cast<std::size_t>(p)] =
          runProgram({binDir() + "/door_appender", volume_->mount(p % 2) + "/APPEND/doors.lck",
                      "P" + std::to_string(p) + "D", std::to_string(kPerProcess)},
                     {"PATH=/usr/bin:/bin"});
    });
  for (std::thread& t : threads) t.join();
  for (int code : codes) EXPECT_EQ(code, 0);

  std::string doors = vt::readFile(volume_->brick() + "/APPEND/doors.lck");
  EXPECT_EQ(doors.size() % DoorRecord::kSize, 0u) << "whole records only";
  EXPECT_EQ(doors.size(), (1 + kProcesses * kPerProcess) * DoorRecord::kSize) << "a door appended over another";
  std::map<std::string, int> seen;
  for (std::size_t at = 0; at + DoorRecord::kSize <= doors.size(); at += DoorRecord::kSize) {
    auto view = std::span<const std::uint8_t, DoorRecord::kSize>(
        reinterpret_cast<const std::uint8_t*>(doors.data() + at), DoorRecord::kSize);
    ++seen[DoorRecord::decode(view).name.text()];
  }
  EXPECT_EQ(seen["FIRST"], 1);
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kPerProcess; ++i) {
      std::string name = "P" + std::to_string(p) + "D" + std::to_string(i);
      EXPECT_EQ(seen[name], 1) << name;
    }
}

// With quick-read off the client's graph has no quick-read: nothing to warn of.
TEST_F(TwoMachines, NoQuickReadWarningForAVolumeWithQuickReadOff) {
  EXPECT_EQ(velgate::glusterQuickReadVolume(volume_->mount(0)), std::nullopt);
  vt::writeFile(volume_->mount(1) + "/probe.cfg", "x");
  EXPECT_EQ(velgate::unsafeQuickReadVolume(volume_->mount(1) + "/probe.cfg"), std::nullopt);
}

// ---------------------------------------------------------------------------
// The volume exactly as created: quick-read on. Each client keeps a copy of
// every small file and serves reads from it for about a second, so a runner
// granted a lock would read what its machine saw before another machine's
// runner wrote; the runners have the client drop that copy once a lock is
// granted. Either nothing is lost, or (a client that refuses to drop it) every
// run warns the sysop in its log line, naming the setting.
class TwoMachinesAsCreated : public TwoMachines {
 protected:
  static void SetUpTestSuite() { startVolume(kAsCreated); }

  static void expectNothingLostOrWarned(const Installation& inst, const std::vector<std::vector<int>>& codes,
                                        const std::map<std::string, int>& playsByCaller, const Today& day) {
    std::size_t runs = 0, warned = 0;
    for (const std::string& line : inst.runLogLines()) {
      if (line.find(" exit=") != std::string::npos) ++runs;
      if (line.find("performance.quick-read off") != std::string::npos) ++warned;
    }
    EXPECT_EQ(runs, static_cast<std::size_t>(kNodes * kRunsPerNode)) << "one run log line per run";
    if (warned >= runs) return;
    EXPECT_EQ(warned, 0u) << "warned on some runs only";
    expectNothingLost(inst, codes, playsByCaller, day);
  }
};

TEST_F(TwoMachinesAsCreated, OneCallerOnSixteenNodesLosesNoCount) { oneCallerOnEveryNode(expectNothingLostOrWarned); }

TEST_F(TwoMachinesAsCreated, SixteenCallersFirstVisitsTogetherEachGetOneEntry) {
  sixteenCallersFirstVisits(expectNothingLostOrWarned);
}

// Quick-read is found in the client's own graph, for the mount and any path
// in it, and follows the volume's setting; a client that drops its copies when
// asked makes the installation safe all the same; a local disk is never asked.
TEST_F(TwoMachinesAsCreated, QuickReadIsFoundInTheClientsGraph) {
  vt::makeDirs(volume_->mount(0) + "/DETECT");
  vt::writeFile(volume_->mount(0) + "/DETECT/Velgate.cfg", "Test BBS\r\n");
  EXPECT_EQ(velgate::glusterQuickReadVolume(volume_->mount(0)), volume_->name());
  EXPECT_EQ(velgate::glusterQuickReadVolume(volume_->mount(1) + "/DETECT/Velgate.cfg"), volume_->name());
  EXPECT_EQ(velgate::unsafeQuickReadVolume(volume_->mount(1) + "/DETECT/Velgate.cfg"), std::nullopt)
      << "the client dropped its copy when asked";
  vt::makeDirs(volume_->local("DETECT"));
  EXPECT_EQ(velgate::glusterQuickReadVolume(volume_->local("DETECT")), std::nullopt);
  EXPECT_NE(velgate::quickReadWarning(volume_->name()).find("gluster volume set " + volume_->name() +
                                                           " performance.quick-read off"),
            std::string::npos);

  ASSERT_TRUE(volume_->set("performance.quick-read", "off").ok());
  bool gone = false;  // the clients take the new graph within a few seconds
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = !velgate::glusterQuickReadVolume(volume_->mount(0)).has_value();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone) << "still found after quick-read was set off";
  ASSERT_TRUE(volume_->set("performance.quick-read", "on").ok());
}

// ---------------------------------------------------------------------------
// A machine lost in the middle of the runs: its client dies (the brick then
// lets go of its locks at once). The other machine's runs all go through; what
// the lost machine's runs did is whole (a run cut off after its count counts,
// nothing is torn); and once the machine is back, one run of
// each of its nodes leaves nothing of the cut-off runs on the volume.
class TwoMachinesLostClient : public TwoMachines {};

TEST_F(TwoMachinesLostClient, AClientKilledMidRunLosesNothingOfTheOtherMachine) {
  Installation inst(*volume_, "LOST", /*sharedDropFiles=*/true);
  for (int node = 1; node <= kNodes; ++node) inst.addNode(node, "Caller One");
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    volume_->killClient(1);
  });
  const Today before = today();
  auto codes = inst.crowd();
  killer.join();
  if (!(today() == before)) GTEST_SKIP() << "midnight passed during the runs";

  int grants = 0, cutOff = 0;
  for (int node = 1; node <= kNodes; ++node)
    for (int code : codes[static_cast<std::size_t>(node - 1)]) {
      if (inst.machineOf(node) == 0) {
        EXPECT_EQ(code, 0) << "node " << node << " of the machine that stayed";
      }
      grants += code == 0;
      cutOff += code != 0;
    }
  EXPECT_GT(cutOff, 0) << "the client was killed after the runs";
  std::string doors = inst.doorsOnBrick();
  ASSERT_EQ(doors.size(), inst.doorsWritten().size()) << "doors.lck holds whole records only";
  const int counted = u16At(doors, DoorRecord::kSize + DoorRecord::kTimesOpened) - kFirstCount;
  EXPECT_GE(counted, grants) << "a granted entry not counted";
  // Each node of the lost machine may have been cut off after its count.
  EXPECT_LE(counted, grants + kNodes / 2) << "more counted than entered";
  std::string log = inst.logOnBrick();
  ASSERT_EQ(log.size(), 50u) << "one whole entry";
  const LogEntry entry = parseLog(log)[0];
  EXPECT_GE(entry.totalPlays, grants);
  EXPECT_LE(entry.totalPlays, grants + kNodes / 2);

  // The machine comes back: one more run of each of its nodes.
  ASSERT_EQ(volume_->remountClient(1), "");
  for (int node = kNodes / 2 + 1; node <= kNodes; ++node) EXPECT_EQ(inst.enter(node), 0) << "node " << node;
  expectNoLeftovers(inst);
}

}  // namespace
