/*
 * Collects test cases before main starts, then runs those meant for one Windows version and
 * reports them. The check functions and main share a failure list: checks append to it, and main
 * empties it before a case and judges the case by whether it is still empty afterwards. The
 * version comes from the command line and is not asked of the system.
 */
#include "runner/wine_runner.h"

#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <vector>

namespace wine_test {
namespace {

struct Case {
  const char* name;
  unsigned versions;
  CaseFunction function;
};

// Registrars are static objects in other source files, whose construction order across files is
// not fixed. A local static is built on first use, so the list exists whichever registrar runs
// first.
std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

const WindowsVersion kVersions[] = {
    {"win98", 4, 10, VER_PLATFORM_WIN32_WINDOWS, 1, kGeneration1},
    {"win2k", 5, 0, VER_PLATFORM_WIN32_NT, 2, kGeneration2},
    {"winxp", 5, 1, VER_PLATFORM_WIN32_NT, 4, kGeneration4},
    {"nt40", 4, 0, VER_PLATFORM_WIN32_NT, 0, kRefused},
};

// Points into kVersions once main has read --windows. It is null until then, so CurrentVersion may
// be called from a running case but not from a static initializer.
const WindowsVersion* current = nullptr;
std::vector<std::string> caseFailures;
std::vector<std::string> caseNotes;

void Usage() {
  std::printf("usage: tlmpu_wine_tests --windows win98|win2k|winxp|nt40 [--filter TEXT]\n");
}

}  // namespace

const WindowsVersion& CurrentVersion() {
  return *current;
}

CaseRegistrar::CaseRegistrar(const char* name, unsigned versions, CaseFunction function) {
  Cases().push_back({name, versions, function});
}

// A failure is recorded, not thrown, so the case goes on unless the caller acts on the returned
// value. Text beyond the buffer is cut off.
bool Check(bool ok, const char* expression, const char* file, int line) {
  if (!ok) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s:%d: expected %s", file, line, expression);
    caseFailures.push_back(text);
  }
  return ok;
}

bool CheckEqual(uint64_t actual, uint64_t expected, const char* actualText,
                const char* expectedText, const char* file, int line) {
  if (actual != expected) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s:%d: %s is %llu (0x%llx), expected %s = %llu (0x%llx)",
                  file, line, actualText, static_cast<unsigned long long>(actual),
                  static_cast<unsigned long long>(actual), expectedText,
                  static_cast<unsigned long long>(expected),
                  static_cast<unsigned long long>(expected));
    caseFailures.push_back(text);
  }
  return actual == expected;
}

// Built as a string, not in a fixed buffer, so long texts are reported whole.
bool CheckEqualText(const std::string& actual, const std::string& expected, const char* actualText,
                    const char* expectedText, const char* file, int line) {
  if (actual != expected) {
    caseFailures.push_back(std::string(file) + ":" + std::to_string(line) + ": " + actualText +
                           " is \"" + actual + "\", expected " + expectedText + " = \"" + expected +
                           "\"");
  }
  return actual == expected;
}

void Note(const std::string& text) {
  caseNotes.push_back(text);
}

std::string BesideProgram(const char* fileName) {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory(path, length);
  // Keeps the last backslash: "C:\t\run.exe" becomes "C:\t\". Without a backslash, npos + 1 wraps
  // to 0 and the directory becomes empty.
  directory.erase(directory.find_last_of('\\') + 1);
  return directory + fileName;
}

std::string SystemDirectory() {
  char path[MAX_PATH] = {};
  UINT length = GetSystemDirectoryA(path, MAX_PATH);
  return std::string(path, length);
}

}  // namespace wine_test

int main(int argc, char** argv) {
  using namespace wine_test;
  // Plain "\n" line ends: the closing line is read by machines.
  _setmode(_fileno(stdout), _O_BINARY);
  // Unbuffered, so the lines already printed survive if a later case crashes the process.
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  const char* filter = nullptr;
  for (int i = 1; i < argc; ++i) {
    // An option without its value falls through to the usage text. An unknown version name matches
    // no row and leaves `current` null, which is caught after the loop.
    if (std::strcmp(argv[i], "--windows") == 0 && i + 1 < argc) {
      for (const WindowsVersion& version : kVersions) {
        if (std::strcmp(version.name, argv[i + 1]) == 0)
          current = &version;
      }
      ++i;
    } else if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc) {
      filter = argv[++i];
    } else {
      Usage();
      return 2;
    }
  }
  if (current == nullptr) {
    Usage();
    return 2;
  }

  int passed = 0;
  int failed = 0;
  for (const Case& entry : Cases()) {
    // With winxp (bit 4), a case for kNtGenerations (2 | 4 = 6) runs, while one for kRefused (8)
    // is skipped. Skipped cases count in neither total.
    if ((entry.versions & current->versionBit) == 0)
      continue;
    if (filter != nullptr && std::strstr(entry.name, filter) == nullptr)
      continue;
    // Both lists are global, so leftovers from the previous case would otherwise be charged to
    // this one.
    caseFailures.clear();
    caseNotes.clear();
    entry.function();
    if (caseFailures.empty()) {
      ++passed;
      std::printf("[  OK  ] %s/%s\n", current->name, entry.name);
      continue;
    }
    ++failed;
    std::printf("[ FAIL ] %s/%s\n", current->name, entry.name);
    for (const std::string& failure : caseFailures)
      std::printf("         %s\n", failure.c_str());
    for (const std::string& note : caseNotes)
      std::printf("         note: %s\n", note.c_str());
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  // A run in which no case matched also returns 1, so a mistyped filter does not look like
  // success. Usage errors return 2.
  return failed == 0 && passed > 0 ? 0 : 1;
}
