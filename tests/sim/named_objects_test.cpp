// Named mutexes and file mappings of the simulated machine: objects shared
// with other processes, which vanish with the last handle anywhere, in the
// machine-wide and the session namespaces.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/sim_child.h"
#include "support/sim_fixture.h"
#include "tlmpu/tlmpu.h"

namespace {

using tlmpu_test::SimChild;
using tlmpu_test::SimMachineTest;

// A name is passed on as given, even an empty one, so a test that wants an unnamed mutex calls
// CreateMutexA itself. Callers read GetLastError straight after: 0 means a new object,
// ERROR_ALREADY_EXISTS (183) a further handle to an existing one.
HANDLE NewMutex(const std::string& name, BOOL owned = FALSE) {
  return CreateMutexA(nullptr, owned, name.c_str());
}

// An empty name becomes a null pointer, which makes an unnamed mapping. INVALID_HANDLE_VALUE asks
// for memory with no file of its own behind it.
HANDLE NewMapping(const std::string& name, DWORD size) {
  return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                            name.empty() ? nullptr : name.c_str());
}

// Offset 0 with length 0 maps the whole object, so callers need not repeat its size. They unmap
// the view themselves.
uint8_t* MapAll(HANDLE mapping) {
  return static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
}

// The wait result as another thread of this process sees it.
DWORD WaitFromOtherThread(HANDLE mutex, DWORD milliseconds) {
  DWORD result = 0;
  // The join comes before the result is read, so there is no race on it. It also means the thread
  // has ended on return: if its wait succeeded, it ended as owner and left the mutex abandoned.
  std::thread([&] { result = WaitForSingleObject(mutex, milliseconds); }).join();
  return result;
}

// The baseline_ counts and ExpectNothingLeftBehind used below are inherited from SimMachineTest.
class NamedObjectsTest : public SimMachineTest {};

TEST_F(NamedObjectsTest, MutexExistsWhileAnyHandleOfThisProcessIsOpen) {
  EXPECT_FALSE(winsim::NamedMutexExists("guard"));
  HANDLE first = NewMutex("guard");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(winsim::NamedMutexExists("guard"));
  // The second create gives a different handle to the same object, so the name must survive the
  // first CloseHandle below and go with the second.
  HANDLE second = NewMutex("guard");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(second, first);
  EXPECT_EQ(winsim::OpenKernelHandles(), baseline_.kernelHandles + 2);

  EXPECT_TRUE(CloseHandle(first));
  EXPECT_TRUE(winsim::NamedMutexExists("guard"));
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_FALSE(winsim::NamedMutexExists("guard"));

  // Error 0 rather than 183 shows that this is a new object, not a leftover of the closed one.
  HANDLE again = NewMutex("guard");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(again);
  ExpectNothingLeftBehind();
}

TEST_F(NamedObjectsTest, NamesAreKeptApartAndStayInTheirNamespace) {
  // Names that a careless translation into file names would merge or misplace: "a_b", "a:b" and
  // "a/b" differ in one character, "a%5Cb" looks like an escaped backslash, and the dot names mean
  // directories. The two names of 'n's differ in their last character, so cutting them short would
  // join them. "Global\" has 7 characters, so 253 more reach exactly 260.
  const std::vector<std::string> names = {
      "Global\\objectfilemutex_tlmshare-USB001-0b98017c",
      "Global\\objectfilemutex_tlmshare-USB001:-0b98017c",
      "a_b",
      "a%5Cb",
      "a:b",
      "a/b",
      "../../escape",
      "..",
      ".",
      "Global\\..",
      std::string(260, 'n'),  // MAX_PATH characters: the longest name there is
      std::string(259, 'n') + "x",
      "Global\\" + std::string(253, '.'),
      "Global\\" + std::string(252, '.') + "/",
  };
  // Object files must lie directly inside a namespace's directory.
  namespace fs = std::filesystem;
  const fs::path root = winsim::NamedObjectRoot();
  // Walks everything below the root. The first path component must be "global", "session-..." or
  // the lock file, so a name such as "../../escape" cannot create a directory of its own.
  auto expectOnlyNamespaceFiles = [&] {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      fs::path relative = fs::relative(entry.path(), root);
      const std::string top = relative.begin()->string();
      EXPECT_TRUE(top == "global" || top.rfind("session-", 0) == 0 || top == "namespace.lock")
          << relative;
      if (entry.is_directory()) {
        // A relative path equals its own first component only when it has no second one.
        EXPECT_EQ(relative, top) << "no directory below a namespace";
      } else if (relative != "namespace.lock") {
        // Two components are the namespace directory and the object's file. The lock file lies in
        // the root itself and is therefore left out.
        EXPECT_EQ(std::distance(relative.begin(), relative.end()), 2) << relative;
      }
    }
  };
  const size_t heldBefore = winsim::HeldNamedObjects();
  std::vector<HANDLE> handles;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    // The handles stay open through both passes. If one were closed early, its object would vanish
    // and a later name that collided with it would still look new.
    handles.push_back(NewMutex(name));
    ASSERT_NE(handles.back(), nullptr);
    EXPECT_EQ(GetLastError(), 0u) << "a new object: no other name led to it";
  }
  // The first pass showed that no two names share an object; this one shows that each name finds
  // its object again.
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    HANDLE again = NewMutex(name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(again);
  }
  expectOnlyNamespaceFiles();
  // Objects are counted here, not handles: the second handles opened above add nothing to the
  // number.
  EXPECT_EQ(winsim::HeldNamedObjects(), heldBefore + names.size())
      << "one object per name, all under the root";
  for (HANDLE handle : handles)
    CloseHandle(handle);
  for (const auto& name : names)
    EXPECT_FALSE(winsim::NamedMutexExists(name)) << name;
  EXPECT_EQ(winsim::HeldNamedObjects(), heldBefore);
  ExpectNothingLeftBehind();
}

// As Windows does: a '\' after the namespace prefix names a directory of
// the object namespace that does not exist, and a name is at most MAX_PATH
// characters, its prefix included.
TEST_F(NamedObjectsTest, NamesWindowsRefusesAreRefused) {
  struct Case {
    std::string name;
    DWORD error;
  };
  // The first seven names are within the length limit and fail for a backslash after the prefix or
  // in a name without one. The last two have 261 characters, one too many; in the second of them
  // the 7 of "Global\" count with the 254.
  const Case cases[] = {
      {"a\\b", ERROR_PATH_NOT_FOUND},
      {"\\a", ERROR_PATH_NOT_FOUND},
      {"Global\\a\\b", ERROR_PATH_NOT_FOUND},
      {"Local\\a\\b", ERROR_PATH_NOT_FOUND},
      {"Global\\..\\..\\escape", ERROR_PATH_NOT_FOUND},
      {"Global\\objectfilemutex_tlmshare-\\\\srv\\p-0b98017c", ERROR_PATH_NOT_FOUND},
      {std::string(120, '\\'), ERROR_PATH_NOT_FOUND},
      {std::string(261, 'n'), ERROR_FILENAME_EXCED_RANGE},
      {"Global\\" + std::string(254, 'n'), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, so that a stale error cannot pass for the one expected
    // here.
    SetLastError(0);
    EXPECT_EQ(NewMutex(c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(NewMapping(c.name, 8), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
    // The open also reports the bad name rather than ERROR_FILE_NOT_FOUND, so the name is judged
    // before an object is looked up.
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, c.name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, c.name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A refused call must not leave an object behind.
  EXPECT_EQ(winsim::HeldNamedObjects(), 0u);
  ExpectNothingLeftBehind();
}

TEST_F(NamedObjectsTest, GlobalNamesCrossSessionsAndSessionNamesDoNot) {
  struct Case {
    const char* first;
    uint32_t firstSession;
    const char* second;
    uint32_t secondSession;
    bool shared;
  };
  // "Local\table" and "table" are one object within session 2, while "Global\table" and "table"
  // stay apart even in session 0.
  const Case cases[] = {
      {"Global\\port", 0, "Global\\port", 1, true}, {"table", 0, "table", 1, false},
      {"Local\\table", 2, "table", 2, true},        {"Local\\table", 1, "Local\\table", 2, false},
      {"Global\\table", 0, "table", 0, false},
  };
  for (bool mutex : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(mutex ? "mutex " : "mapping ") + c.first + " / " + c.second);
      auto create = [&](const char* name) { return mutex ? NewMutex(name) : NewMapping(name, 8); };
      // The session is set before each create because it decides where a name without "Global\"
      // belongs. The first handle stays open across the switch, so a shared name gives 183 and a
      // separate one 0.
      winsim::SetSessionId(c.firstSession);
      HANDLE first = create(c.first);
      EXPECT_EQ(GetLastError(), 0u);
      winsim::SetSessionId(c.secondSession);
      HANDLE second = create(c.second);
      EXPECT_EQ(GetLastError(), c.shared ? static_cast<DWORD>(ERROR_ALREADY_EXISTS) : 0u);
      CloseHandle(first);
      CloseHandle(second);
    }
  }
  ExpectNothingLeftBehind();
}

TEST_F(NamedObjectsTest, MutexesAndMappingsShareOneNameSpace) {
  HANDLE mutex = NewMutex("both");
  // A name taken by the other kind of object gives null and ERROR_INVALID_HANDLE, not
  // ERROR_ALREADY_EXISTS, which would come with a usable handle.
  EXPECT_EQ(NewMapping("both", 8), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "both"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The same clash in the other direction, with the mapping there first.
  HANDLE mapping = NewMapping("other", 8);
  EXPECT_EQ(NewMutex("other"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(mutex);
  CloseHandle(mapping);
  ExpectNothingLeftBehind();
}

TEST_F(NamedObjectsTest, OwnershipBelongsToOneThreadAndIsRecursive) {
  HANDLE mutex = NewMutex("owned");
  HANDLE alias = NewMutex("owned");
  // An open handle is not ownership: nobody has waited for the mutex yet, so it cannot be
  // released.
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

  // The count of ownership goes to 1 here and to 2 through the alias. The two releases further
  // down bring it back to 0, and a third one fails.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(alias, INFINITE), WAIT_OBJECT_0);  // same object: recursion
  EXPECT_EQ(WaitFromOtherThread(mutex, 0), WAIT_TIMEOUT);
  // Starts as true, so the check passes only if the thread really stored a refusal.
  bool otherReleased = true;
  std::thread([&] { otherReleased = ReleaseMutex(mutex) != FALSE; }).join();
  EXPECT_FALSE(otherReleased);

  EXPECT_TRUE(ReleaseMutex(alias));
  EXPECT_EQ(WaitFromOtherThread(mutex, 0), WAIT_TIMEOUT);  // still owned once
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(WaitFromOtherThread(mutex, 0), WAIT_OBJECT_0);  // that thread ended owning it
  // WAIT_ABANDONED still hands over ownership, which is why the release that follows succeeds.
  EXPECT_EQ(WaitForSingleObject(alias, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));

  // Created owned, the creator owns it; an existing mutex ignores the request.
  HANDLE initial = NewMutex("initial", TRUE);
  EXPECT_EQ(WaitFromOtherThread(initial, 0), WAIT_TIMEOUT);
  // Had this request been granted, the count would be 2 and both releases below would succeed.
  // Since it is ignored, the first release frees the mutex and the second fails.
  HANDLE existing = NewMutex("initial", TRUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(ReleaseMutex(initial));
  EXPECT_FALSE(ReleaseMutex(existing));
  for (HANDLE handle : {mutex, alias, initial, existing})
    CloseHandle(handle);
  ExpectNothingLeftBehind();
}

TEST_F(NamedObjectsTest, ObjectsAndBytesAreSharedWithAnotherProcess) {
  SimChild child;
  ASSERT_TRUE(child.running());
  // The child answers "ok" and the last error of its create: 0 for a new object, 183
  // (ERROR_ALREADY_EXISTS) for one that was there.
  EXPECT_EQ(child.Send("mutex Global\\held"), "ok 0");
  EXPECT_TRUE(winsim::NamedMutexExists("Global\\held"));
  HANDLE mutex = NewMutex("Global\\held");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // This is the child's second handle to the mutex, so two drops are needed at the end before the
  // name is gone.
  EXPECT_EQ(child.Send("mutex Global\\held"), "ok 183");

  EXPECT_EQ(child.Send("mapping shared 64"), "ok 0");
  HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "shared");
  ASSERT_NE(mapping, nullptr);
  // Writes a1, b2 and c3 at offsets 4, 5 and 6, where the view and the later copy look for them.
  EXPECT_EQ(child.Send("write shared 4 a1b2c3"), "ok");
  uint8_t* view = MapAll(mapping);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[4], 0xa1);
  EXPECT_EQ(view[6], 0xc3);
  view[10] = 0x5a;
  // Three bytes from offset 9: the untouched 9 and 11 are zero, and 10 holds the 5a just written
  // here.
  EXPECT_EQ(child.Send("read shared 9 3"), "ok 005a00");
  auto bytes = winsim::ReadNamedMapping("shared");
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size(), 64u);
  EXPECT_EQ((*bytes)[5], 0xb2);
  EXPECT_EQ((*bytes)[10], 0x5a);

  EXPECT_TRUE(UnmapViewOfFile(view));
  CloseHandle(mapping);
  CloseHandle(mutex);
  EXPECT_EQ(child.Send("drop Global\\held"), "ok");
  EXPECT_TRUE(winsim::NamedMutexExists("Global\\held"));  // the child's first handle
  EXPECT_EQ(child.Send("drop Global\\held"), "ok");
  EXPECT_FALSE(winsim::NamedMutexExists("Global\\held"));
  ExpectNothingLeftBehind();
}

TEST_F(NamedObjectsTest, AKilledProcessLeavesNothingOfItsOwn) {
  SimChild child;
  EXPECT_EQ(child.Send("mutex Global\\crash"), "ok 0");
  EXPECT_EQ(child.Send("mapping table 156"), "ok 0");
  EXPECT_EQ(child.Send("write table 0 ff"), "ok");
  EXPECT_EQ(child.Send("mapping solo 16"), "ok 0");
  EXPECT_EQ(child.Send("write solo 0 ffff"), "ok");
  // This handle separates the two mappings: "table" has a holder besides the child, "solo" has
  // none and must go with the process.
  HANDLE table = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "table");
  ASSERT_NE(table, nullptr);
  child.Kill();

  EXPECT_FALSE(winsim::NamedMutexExists("Global\\crash"));
  EXPECT_FALSE(winsim::ReadNamedMapping("solo").has_value());
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "solo"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // What the dead process wrote stays while someone else holds the mapping.
  auto kept = winsim::ReadNamedMapping("table");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ((*kept)[0], 0xff);
  CloseHandle(table);
  EXPECT_FALSE(winsim::ReadNamedMapping("table").has_value());

  // The next creator starts from zeros, wherever the last holder went.
  for (const auto& [name, size] : {std::pair<const char*, DWORD>{"table", 156}, {"solo", 16}}) {
    SCOPED_TRACE(name);
    HANDLE fresh = NewMapping(name, size);
    EXPECT_EQ(GetLastError(), 0u);
    // Equal only if the mapping exists, has exactly this size and is all zeros, so the ff bytes of
    // the dead child must be gone.
    EXPECT_EQ(winsim::ReadNamedMapping(name), std::vector<uint8_t>(size, 0));
    CloseHandle(fresh);
  }
  ExpectNothingLeftBehind();
}

TEST_F(NamedObjectsTest, AnOwnerThatDiesLeavesTheMutexAbandoned) {
  SimChild child;
  EXPECT_EQ(child.Send("mutex Global\\guard"), "ok 0");
  EXPECT_EQ(child.Send("wait Global\\guard 0"), "ok 0");
  HANDLE mutex = NewMutex("Global\\guard");
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  uint64_t before = winsim::Now();
  EXPECT_EQ(WaitForSingleObject(mutex, 30), WAIT_TIMEOUT);
  // A timed wait moves the virtual clock by exactly its timeout, even when another process owns
  // the mutex.
  EXPECT_EQ(winsim::Now(), before + 30);

  child.Kill();
  // Abandonment is reported once. This wait takes ownership, the next is plain recursion by the
  // same thread, so two releases succeed and the third fails.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));

  // Given back properly, it is not abandoned for the next owner.
  SimChild next;
  EXPECT_EQ(next.Send("mutex Global\\guard"), "ok 183");
  // The result 0 is WAIT_OBJECT_0; an abandoned mutex would give 128.
  EXPECT_EQ(next.Send("wait Global\\guard 0"), "ok 0");
  CloseHandle(mutex);
  ExpectNothingLeftBehind();
}

// Ownership belongs to a thread: a thread that ends owning a mutex leaves it
// abandoned for the next owner, named or not.
TEST_F(NamedObjectsTest, AnOwnerThreadThatEndsLeavesTheMutexAbandoned) {
  for (const char* name : {"ended", ""}) {
    SCOPED_TRACE(name);
    // Calls CreateMutexA directly because NewMutex cannot pass the null that makes a mutex
    // unnamed.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name[0] != '\0' ? name : nullptr);
    EXPECT_EQ(WaitFromOtherThread(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
    EXPECT_EQ(WaitFromOtherThread(mutex, 0), WAIT_TIMEOUT) << "this thread owns it now";
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitFromOtherThread(mutex, 0), WAIT_OBJECT_0) << "no longer abandoned";
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED) << "that thread ended owning it";
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
  }
  ExpectNothingLeftBehind();
}

// Closing its last handle does not release a mutex: while another process
// holds the object it stays owned until its owner thread (or process) ends.
TEST_F(NamedObjectsTest, OwnershipOutlivesTheOwnersLastHandle) {
  SimChild child;
  ASSERT_EQ(child.Send("mutex Global\\kept"), "ok 0");
  // The two promises fix the order: "closed" says that the owner has taken the mutex and closed
  // its handle, and "mayEnd" keeps that thread alive while the checks run. If it ended sooner, the
  // mutex would be abandoned instead of owned.
  std::promise<void> closed, mayEnd;
  std::thread owner([&] {
    HANDLE mutex = NewMutex("Global\\kept");
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(mutex));
    closed.set_value();
    mayEnd.get_future().wait();
  });
  closed.get_future().wait();
  // The owner's handle is already gone from the count, so what the next waits meet is ownership
  // without a handle.
  EXPECT_EQ(winsim::OpenKernelHandles(), baseline_.kernelHandles);
  // 258 is WAIT_TIMEOUT. The child's own handle is what has kept the object alive.
  EXPECT_EQ(child.Send("wait Global\\kept 0"), "ok 258") << "still owned by a live thread";
  HANDLE again = NewMutex("Global\\kept");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
  mayEnd.set_value();
  // The join makes sure the thread has ended before the child waits again; 128 is WAIT_ABANDONED.
  owner.join();
  EXPECT_EQ(child.Send("wait Global\\kept 0"), "ok 128") << "its owner ended";
  EXPECT_EQ(child.Send("release Global\\kept"), "ok");

  // The same across processes: the child owns it and drops its only handle.
  ASSERT_EQ(child.Send("wait Global\\kept 0"), "ok 0");
  ASSERT_EQ(child.Send("drop Global\\kept"), "ok");
  // The handle "again" keeps the object alive here, while the child owns it without holding a
  // handle.
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
  EXPECT_EQ(child.Send("exit"), "ok");
  child.Kill();
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(again));
  CloseHandle(again);

  // With no other holder the object goes with its last handle, owned or not.
  HANDLE solo = NewMutex("Global\\solo", TRUE);
  EXPECT_TRUE(CloseHandle(solo));
  EXPECT_FALSE(winsim::NamedMutexExists("Global\\solo"));
  solo = NewMutex("Global\\solo");
  EXPECT_EQ(GetLastError(), 0u);
  // This thread owned the earlier "solo". Another thread can take this one at once, so nothing of
  // that ownership carried over.
  EXPECT_EQ(WaitFromOtherThread(solo, 0), WAIT_OBJECT_0) << "a new mutex, not the owned one";
  EXPECT_EQ(WaitForSingleObject(solo, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(solo));
  CloseHandle(solo);
  ExpectNothingLeftBehind();
}

TEST_F(NamedObjectsTest, AWaitForAMutexHeldElsewhereEndsWhenItIsReleased) {
  HANDLE mutex = NewMutex("Global\\busy");
  // Ownership is taken before the child starts, so its first wait is bound to block.
  ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  SimChild child;
  EXPECT_EQ(child.Send("mutex Global\\busy"), "ok 183");
  for (const char* timeout : {"-1", "5000"}) {
    SCOPED_TRACE(timeout);
    // Post does not wait for the answer. Send would, and the release that lets the child answer
    // comes later in this same thread.
    child.Post(std::string("wait Global\\busy ") + timeout);
    EXPECT_FALSE(child.Reply(100).has_value()) << "the child did not wait";
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(child.Reply(), "ok 0");
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
    EXPECT_EQ(child.Send("release Global\\busy"), "ok");
    // Takes the mutex back, so the second timeout starts from the same state as the first.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  }
  // 288 is ERROR_NOT_OWNER: the child gave the mutex up in the last round and this process owns
  // it.
  EXPECT_EQ(child.Send("release Global\\busy"), "error 288");
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
  ExpectNothingLeftBehind();
}

TEST_F(NamedObjectsTest, MappingViewsAreCountedAndOutliveTheName) {
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "view"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE mapping = NewMapping("view", 100);
  EXPECT_EQ(GetLastError(), 0u);
  // An existing mapping keeps its size, whatever the second creator asks.
  HANDLE larger = NewMapping("view", 4000);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // 101 bytes are one more than the mapping has. The handle that asked for 4000 gets no larger
  // view than the first one.
  EXPECT_EQ(MapViewOfFile(larger, FILE_MAP_ALL_ACCESS, 0, 0, 101), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  uint8_t* first = MapAll(mapping);
  uint8_t* second = MapAll(larger);
  ASSERT_TRUE(first != nullptr && second != nullptr);
  EXPECT_EQ(winsim::OpenMappedViews(), baseline_.mappedViews + 2);
  // Offset 96 plus 4 bytes ends exactly at 100, so the last byte of the mapping is covered too.
  std::memcpy(first + 96, "tail", 4);
  EXPECT_EQ(std::memcmp(second + 96, "tail", 4), 0);
  EXPECT_TRUE(UnmapViewOfFile(second));
  EXPECT_FALSE(UnmapViewOfFile(second));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));

  // Closing the handles removes the name; the view still holds its memory.
  CloseHandle(mapping);
  CloseHandle(larger);
  EXPECT_FALSE(winsim::ReadNamedMapping("view").has_value());
  // Error 0 shows a second object under the old name while the first one's memory is still mapped.
  HANDLE fresh = NewMapping("view", 100);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(std::memcmp(first + 96, "tail", 4), 0);
  // Written through the old view, this byte must not turn up in the new mapping, which is still
  // expected to be all zeros.
  first[0] = 1;
  EXPECT_EQ(winsim::ReadNamedMapping("view"), std::vector<uint8_t>(100, 0));
  EXPECT_TRUE(UnmapViewOfFile(first));

  // Unnamed mappings are objects of their own.
  HANDLE unnamedA = NewMapping("", 16);
  HANDLE unnamedB = NewMapping("", 16);
  EXPECT_EQ(GetLastError(), 0u);
  uint8_t* viewA = MapAll(unnamedA);
  uint8_t* viewB = MapAll(unnamedB);
  ASSERT_TRUE(viewA != nullptr && viewB != nullptr);
  viewA[0] = 7;
  EXPECT_EQ(viewB[0], 0);
  UnmapViewOfFile(viewA);
  UnmapViewOfFile(viewB);
  for (HANDLE handle : {fresh, unnamedA, unnamedB})
    CloseHandle(handle);
  ExpectNothingLeftBehind();
}

TEST_F(NamedObjectsTest, InjectedFaultsFailTheChosenCalls) {
  const char* kTable = "objectfilename_tlmshare";
  struct Case {
    std::string_view entry;
    const char* name;
    DWORD error;
    uint32_t skip;
  };
  const Case cases[] = {
      {"CreateMutexA", "Global\\objectfilemutex_tlmshare-USB001-0b98017c", ERROR_ACCESS_DENIED, 0},
      {"CreateMutexA", "TLMSHARE_MUTEX", ERROR_NO_SYSTEM_RESOURCES, 1},
      {"CreateFileMappingA", kTable, ERROR_NOT_ENOUGH_MEMORY, 0},
      {"OpenFileMappingA", kTable, ERROR_ACCESS_DENIED, 2},
      {"MapViewOfFile", kTable, ERROR_NOT_ENOUGH_MEMORY, 1},
  };
  // A mapping of the table's name held throughout, for opens and views.
  HANDLE table = NewMapping(kTable, 156);
  // Makes the call once and undoes what it made; false when it failed.
  auto attempt = [&](const Case& c) {
    void* made = nullptr;
    if (c.entry == "CreateMutexA") {
      made = NewMutex(c.name);
    } else if (c.entry == "CreateFileMappingA") {
      made = NewMapping(c.name, 156);
    } else if (c.entry == "OpenFileMappingA") {
      made = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, c.name);
    } else {  // MapViewOfFile
      if (void* view = MapViewOfFile(table, FILE_MAP_ALL_ACCESS, 0, 0, 0))
        return UnmapViewOfFile(view) != FALSE;
      return false;
    }
    if (made == nullptr)
      return false;
    CloseHandle(made);
    return true;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    winsim::FailCall(std::string(c.entry),
                     {.nth = c.skip + 1ull, .error = c.error, .persist = true, .argument = c.name});
    for (uint32_t i = 0; i < c.skip; ++i)
      EXPECT_TRUE(attempt(c)) << "skipped call " << i;
    for (int i = 0; i < 2; ++i) {
      SetLastError(0);
      EXPECT_FALSE(attempt(c));
      EXPECT_EQ(GetLastError(), c.error);
    }
    if (c.entry == "CreateMutexA") {
      EXPECT_FALSE(winsim::NamedMutexExists(c.name));
    }
    HANDLE unrelated = NewMutex("unrelated");  // other names are not affected
    EXPECT_NE(unrelated, nullptr);
    CloseHandle(unrelated);
    winsim::ClearFault(std::string(c.entry));
    EXPECT_TRUE(attempt(c));
  }
  CloseHandle(table);
  ExpectNothingLeftBehind();

  winsim::FailCall("CreateMutexA",
                   {.error = ERROR_ACCESS_DENIED, .persist = true, .argument = "TLMSHARE_MUTEX"});
  winsim::ResetMachine();
  HANDLE guard = NewMutex("TLMSHARE_MUTEX");
  EXPECT_NE(guard, nullptr);
  CloseHandle(guard);
}

TEST_F(NamedObjectsTest, ResetClosesEverythingThisProcessHolds) {
  winsim::SetSessionId(3);
  HANDLE mutex = NewMutex("kept", TRUE);
  HANDLE mapping = NewMapping("kept-table", 32);
  // The view's address is not kept, so unmapping it is left to the reset.
  ASSERT_NE(MapAll(mapping), nullptr);
  ASSERT_NE(mutex, nullptr);
  winsim::ResetMachine();
  EXPECT_EQ(winsim::SessionId(), 0u);
  EXPECT_EQ(winsim::OpenKernelHandles(), 0u);
  EXPECT_EQ(winsim::OpenMappedViews(), 0u);
  // The reset went back to session 0. Without this switch the two checks would look for the names
  // in the wrong session and pass even if the objects were still there.
  winsim::SetSessionId(3);
  EXPECT_FALSE(winsim::NamedMutexExists("kept"));
  EXPECT_FALSE(winsim::ReadNamedMapping("kept-table").has_value());
}

// The helper process runs the real library on its own simulated machine.
TEST_F(NamedObjectsTest, AChildOpensPortsThroughTheLibrary) {
  PortHandle* here = puOpenPort("USB001", 0);
  // The test does not assume that the port opens. It records the outcome here, in the form of the
  // child's answers, and requires the same one there.
  std::string expected = here != nullptr ? "ok" : "error " + std::to_string(GetLastError());
  // Closed before the child starts, so the child does not find the port still open in this
  // process.
  if (here != nullptr)
    puClose(here);
  SimChild child;
  EXPECT_EQ(child.Send("open USB001 0"), expected);
  EXPECT_EQ(child.Send("close"), here != nullptr ? "ok" : "error no port is open");
}

}  // namespace
