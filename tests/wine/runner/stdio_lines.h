// Line-at-a-time talk over standard input and output, as the helper
// processes of the Wine cases speak with the process that started them.
#pragma once

#include <windows.h>

#include <string>

namespace wine_test {

// One line from standard input, without its CR LF; false at its end.
inline bool ReadLine(std::string& line) {
  line.clear();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    char c = 0;
    DWORD got = 0;
    if (!ReadFile(input, &c, 1, &got, nullptr) || got == 0)
      return false;
    if (c == '\n')
      return true;
    if (c != '\r')
      line.push_back(c);
  }
}

// `text` as one line on standard output.
inline void Answer(const std::string& text) {
  std::string line = text + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

}  // namespace wine_test
