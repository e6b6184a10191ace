// Bytes placed at the very end of a readable page, followed by an
// inaccessible one: a read of even one byte beyond them faults at once.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace tlmpu_test {

class GuardedBytes {
 public:
  // The bytes of `content` exactly; add "\0" to the content for a text.
  explicit GuardedBytes(const std::string& content) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t pages = (content.size() + page_ - 1) / page_ + 1;
    mapped_ = pages * page_;
    base_ = static_cast<char*>(
        mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) {
      base_ = nullptr;
      return;
    }
    mprotect(base_ + mapped_ - page_, page_, PROT_NONE);
    data_ = base_ + mapped_ - page_ - content.size();
    std::memcpy(data_, content.data(), content.size());
  }
  ~GuardedBytes() {
    if (base_ != nullptr)
      munmap(base_, mapped_);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  const char* data() const { return data_; }
  bool ok() const { return base_ != nullptr; }

 private:
  size_t page_ = 0;
  size_t mapped_ = 0;
  char* base_ = nullptr;
  char* data_ = nullptr;
};

}  // namespace tlmpu_test
