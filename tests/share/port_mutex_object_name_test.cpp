// The port mutex's name is one Windows accepts for any port name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "share/port_mutex.h"
#include "support/sim_fixture.h"

namespace {

using tlmpu_test::SimMachineTest;

class PortMutexObjectNameTest : public SimMachineTest {};

// Windows refuses an object name with a '\' after its namespace prefix (no
// such directory in the object namespace), so the readable part of the
// mutex name carries '_' where the port name has '\'.
TEST_F(PortMutexObjectNameTest, APortNameWithBackslashesStillGivesAMutex) {
  for (const char* port : {"\\\\srv\\p", "A\\B", "TLVKNP_\\x"}) {
    SCOPED_TRACE(port);
    SetLastError(0);
    HANDLE mutex = tlmpu::CreatePortMutex(port);
    ASSERT_NE(mutex, nullptr) << "error " << std::hex << GetLastError();
    CloseHandle(mutex);

    uint32_t checksum = 0;
    ASSERT_TRUE(tlmpu::PortNameChecksum(port, &checksum));
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", checksum);
    const std::string kept =
        "Global\\objectfilemutex_tlmshare-" + std::string(port).substr(0, 8) + "-" + hex;
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, kept.c_str()), nullptr) << "with the '\\' kept";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  }
  ExpectNothingLeftBehind();
}

}  // namespace
