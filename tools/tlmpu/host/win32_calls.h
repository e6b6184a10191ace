// The host functions that are nothing but Win32 calls, written once for both
// hosts. Each host's .cpp includes this after its Win32 declarations (the
// system's on Windows, the simulated machine's elsewhere), inside
// namespace tlmpu_tool.
#pragma once

ShareGuardHold::ShareGuardHold() {
  guard_ = CreateMutexA(nullptr, FALSE, kShareGuardName);
  if (guard_ != nullptr)
    WaitForSingleObject(guard_, INFINITE);  // an abandoned guard counts as taken
}

ShareGuardHold::~ShareGuardHold() {
  if (guard_ != nullptr) {
    ReleaseMutex(guard_);
    CloseHandle(guard_);
  }
}

void ClearLastError() {
  SetLastError(0);
}

std::optional<std::vector<uint16_t>> AnsiToUtf16(const std::string& text) {
  // As the library converts a port name for its mutex: the ANSI code page,
  // precomposed characters.
  int units = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text.c_str(), -1, nullptr, 0);
  if (units <= 0)
    return std::nullopt;
  std::vector<WCHAR> wide(static_cast<size_t>(units));
  if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text.c_str(), -1, wide.data(), units) <= 0)
    return std::nullopt;
  return std::vector<uint16_t>(wide.begin(), wide.end() - 1);  // without the zero
}

std::vector<std::string> SpoolerPortNames() {
  DWORD needed = 0, returned = 0;
  EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned);
  if (needed == 0)
    return {};
  std::vector<BYTE> buffer(needed);
  if (!EnumPortsA(nullptr, 2, buffer.data(), needed, &needed, &returned))
    return {};
  std::vector<std::string> names;
  const auto* ports = reinterpret_cast<const PORT_INFO_2A*>(buffer.data());
  for (DWORD i = 0; i < returned; ++i)
    if (ports[i].pPortName != nullptr)
      names.emplace_back(ports[i].pPortName);
  return names;
}

std::optional<std::string> PrinterPortName(const std::string& printer) {
  HANDLE spooled = nullptr;
  std::string name = printer;
  if (!OpenPrinterA(name.data(), &spooled, nullptr))
    return std::nullopt;
  std::optional<std::string> port;
  DWORD needed = 0;
  GetPrinterA(spooled, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (needed != 0 && GetPrinterA(spooled, 2, buffer.data(), needed, &needed)) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    if (info->pPortName != nullptr)
      port = info->pPortName;
  }
  ClosePrinter(spooled);
  return port;
}
