#include "tools/tlmpu/wait_notice.h"

#include "tools/tlmpu/host.h"

namespace tlmpu_tool {
namespace {

std::string& Subject() {
  static std::string subject;
  return subject;
}

}  // namespace

void WaitNotice::SetSubject(const std::string& subject) {
  Subject() = subject;
}

WaitNotice::WaitNotice(const std::string& call) : armed_(ErrorIsTerminal()) {
  if (armed_)
    BeginWaitNotice("tlmpu: waiting for " + (Subject().empty() ? "the system" : Subject()) + " (" +
                    call + ")...\n");
}

WaitNotice::~WaitNotice() {
  if (armed_)
    EndWaitNotice();
}

}  // namespace tlmpu_tool
