// A small test runner for the Windows build of the library, run under Wine
// once per Windows version that Wine reports. Each case says on which
// versions it runs; the runner prints one line per case and closes with
// "N passed, N failed".
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace wine_test {

// The versions a case can run on, by the platform generation the library
// derives from them; kRefused is a version it must refuse (NT 4.0).
enum Versions : unsigned {
  kGeneration1 = 1,
  kGeneration2 = 2,
  kGeneration4 = 4,
  kRefused = 8,
  kNtGenerations = kGeneration2 | kGeneration4,
  kServedGenerations = kGeneration1 | kGeneration2 | kGeneration4,
  kEveryVersion = kServedGenerations | kRefused,
};

// What the script told the runner Wine was set to report.
struct WindowsVersion {
  const char* name;  // Wine's name for it: win98, win2k, winxp, nt40
  DWORD major;
  DWORD minor;
  DWORD platformId;
  int32_t generation;  // 0 for a version the library refuses
  Versions versionBit;
};

const WindowsVersion& CurrentVersion();

using CaseFunction = void (*)();
struct CaseRegistrar {
  CaseRegistrar(const char* name, unsigned versions, CaseFunction function);
};

// Records a failed expectation of the running case; returns `ok`.
bool Check(bool ok, const char* expression, const char* file, int line);
bool CheckEqual(uint64_t actual, uint64_t expected, const char* actualText,
                const char* expectedText, const char* file, int line);
bool CheckEqualText(const std::string& actual, const std::string& expected, const char* actualText,
                    const char* expectedText, const char* file, int line);
// A note printed with the case's failures, for context.
void Note(const std::string& text);

// An entry point of a module as a typed function pointer, or null.
template <class F>
F ProcAddress(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Full path of a file next to the test program.
std::string BesideProgram(const char* fileName);
// The Windows system directory, as GetSystemDirectoryA gives it.
std::string SystemDirectory();

}  // namespace wine_test

#define WINE_TEST_CONCAT2(a, b) a##b
#define WINE_TEST_CONCAT(a, b) WINE_TEST_CONCAT2(a, b)

// WINE_CASE(Name, versions) { body }
#define WINE_CASE(name, versions)                                             \
  static void WINE_TEST_CONCAT(Case_, name)();                                \
  static const ::wine_test::CaseRegistrar WINE_TEST_CONCAT(registrar_, name)( \
      #name, (versions), &WINE_TEST_CONCAT(Case_, name));                     \
  static void WINE_TEST_CONCAT(Case_, name)()

#define EXPECT_TRUE(condition) ::wine_test::Check(!!(condition), #condition, __FILE__, __LINE__)
#define EXPECT_EQ(actual, expected)                                                                \
  ::wine_test::CheckEqual(static_cast<uint64_t>(actual), static_cast<uint64_t>(expected), #actual, \
                          #expected, __FILE__, __LINE__)
#define EXPECT_TEXT(actual, expected) \
  ::wine_test::CheckEqualText((actual), (expected), #actual, #expected, __FILE__, __LINE__)
// The REQUIRE forms leave the case when the expectation fails.
#define REQUIRE_TRUE(condition) \
  if (!EXPECT_TRUE(condition))  \
  return
#define REQUIRE_TEXT(actual, expected) \
  if (!EXPECT_TEXT(actual, expected))  \
  return
#define REQUIRE_EQ(actual, expected) \
  if (!EXPECT_EQ(actual, expected))  \
  return
