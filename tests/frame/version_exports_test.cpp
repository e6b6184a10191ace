/*
 * Checks the version number the library reports and how DllGetVersion fills, or refuses, the
 * caller's record.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tlmpu/tlmpu.h"

namespace {

TEST(VersionExports, ModuleVersionIs342) {
  EXPECT_EQ(puGetModuleVersion(), 342u);
}

TEST(VersionExports, DllGetVersionFillsAWholeRecord) {
  PuDllVersionInfo info;
  // The fill makes a field the call skips stand out, such as build, which must become 0.
  std::memset(&info, 0xAB, sizeof info);
  info.size = 20;
  EXPECT_EQ(DllGetVersion(&info), 0);
  // The size field is cleared along with the rest.
  EXPECT_EQ(info.size, 0u);
  EXPECT_EQ(info.major, 1u);
  EXPECT_EQ(info.minor, 86u);
  EXPECT_EQ(info.build, 0u);
  EXPECT_EQ(info.platform, 1u);
}

TEST(VersionExports, DllGetVersionRefusesShortRecordAndNull) {
  PuDllVersionInfo info;
  std::memset(&info, 0xAB, sizeof info);
  // One byte less than the size accepted above; the refused record must stay unchanged.
  info.size = 19;
  PuDllVersionInfo before = info;
  EXPECT_EQ(DllGetVersion(&info), static_cast<int32_t>(0x80070057u));
  EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
  EXPECT_EQ(DllGetVersion(nullptr), static_cast<int32_t>(0x80070057u));
}

}  // namespace
