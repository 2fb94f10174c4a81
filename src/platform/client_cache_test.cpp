#include "platform/client_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/testkit.h"

namespace {

namespace vt = velgate::testing;

// On a local disk nothing is found and nothing is asked: the runner's warning
// and velinstall's stay silent there. (A real GlusterFS volume is in the
// two-machine test.)
TEST(ClientCache, ALocalDiskOrAMissingPathHasNoQuickRead) {
  vt::TempDir dir;
  vt::writeFile(dir / "Velgate.cfg", "Test BBS\r\n");
  for (const std::string& path : {dir.path(), dir / "Velgate.cfg", dir / "missing/doors.lck"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(velgate::glusterQuickReadVolume(path), std::nullopt);
    EXPECT_EQ(velgate::unsafeQuickReadVolume(path), std::nullopt);
  }
  EXPECT_FALSE(velgate::clientCopyRefused());
}

TEST(ClientCache, TheWarningNamesTheVolumeAndTheSettingToChange) {
  EXPECT_EQ(velgate::quickReadWarning("bbs"),
            "GlusterFS volume bbs has quick-read on: nodes on other machines may lose counts; run "
            "\"gluster volume set bbs performance.quick-read off\"");
}

}  // namespace
