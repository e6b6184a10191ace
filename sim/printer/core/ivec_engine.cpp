/*
 * Answers host writes as an IVEC printer, tracking one job in jobId_ (empty when none is open) and
 * modeShifted_. OnWrite sorts a write into a ZUZA frame or an IVEC document; the matching Take
 * method logs it, decides how to answer, updates the job and hands the result to Answer, which
 * queues the replies on the printer. A host has to send StartJob and then ModeShift before its
 * ZUZA requests get answers. The configuring and reading methods take the guard themselves, while
 * PrinterCore calls the On handlers with the host lock already held.
 */
#include "printer/core/ivec_engine.h"

#include "printer/core/bounded_records.h"

namespace simprinter {
namespace {
constexpr char kOk[] = "OK";
constexpr char kNg[] = "NG";
}  // namespace

void IvecEngine::SetField(std::string key, std::string value) {
  Guard guard(*this);
  fields_.Set(std::move(key), std::move(value));
}

void IvecEngine::RemoveField(const std::string& key) {
  Guard guard(*this);
  fields_.Remove(key);
}

void IvecEngine::SetLeadText(std::string text) {
  Guard guard(*this);
  fields_.SetLeadText(std::move(text));
}

void IvecEngine::SetNextJobId(std::string id) {
  Guard guard(*this);
  nextJobId_ = std::move(id);
}

// A second call for the same kind queues behind the first instead of replacing it. An entry with
// times 0 is not used up, so whatever is added after it waits until ClearMisbehaviour.
void IvecEngine::Misbehave(IvecRequest request, const Misbehaviour& how) {
  Guard guard(*this);
  misbehaviour_[request].Add(how);
}

void IvecEngine::ClearMisbehaviour() {
  Guard guard(*this);
  misbehaviour_.clear();
}

bool IvecEngine::InJob() const {
  Guard guard(*this);
  return !jobId_.empty();
}

std::string IvecEngine::JobId() const {
  Guard guard(*this);
  return jobId_;
}

bool IvecEngine::ModeShifted() const {
  Guard guard(*this);
  return modeShifted_;
}

std::vector<std::string> IvecEngine::Log() const {
  Guard guard(*this);
  return log_;
}

void IvecEngine::OnWrite(PrinterCore& printer, const uint8_t* data, size_t bytes) {
  // A write that neither parser accepts queues no reply and leaves no log entry.
  if (auto zuza = ParseZuzaRequest(data, bytes)) {
    TakeZuza(printer, *zuza);
  } else {
    std::string_view text(reinterpret_cast<const char*>(data), bytes);
    if (auto request = ParseIvecRequest(text))
      TakeRequest(printer, *request);
  }
  // Trimming waits until the handlers are done: they append to log_ whatever the setting, and may
  // still extend log_.back() after appending.
  TrimRecords(printer.KeepsRecords(), log_, kMaxRecordedRequests);
}

void IvecEngine::OnSoftReset(PrinterCore&) {
  EndJob();
}

void IvecEngine::OnVendorSet(PrinterCore&, const Bytes& request) {
  if (!request.empty() && request[0] == kVendorResetRequest)
    EndJob();
}

// Queued misbehaviours, reply fields and an id set for the next job survive, so a reset ends the
// job and nothing else.
void IvecEngine::EndJob() {
  jobId_.clear();
  modeShifted_ = false;
}

void IvecEngine::TakeRequest(PrinterCore& printer, const IvecRequestDocument& request) {
  const std::string& op = request.operation;
  if (op == "StartJob") {
    log_.push_back("StartJob");
    // Drawn before the request is judged, so a StartJob that is not understood uses up an entry
    // too.
    Misbehaviour how = misbehaviour_[IvecRequest::kStartJob].Next();
    bool ok = request.understood && !how.answerNg;
    std::string id;
    if (ok) {
      // An id from SetNextJobId serves once and does not advance the counter: with "77" set on a
      // new engine, StartJob gives 77 and the one after it 4001. A StartJob answered NG skips this
      // block, leaving the set id and any open job as they were.
      id = nextJobId_.empty() ? std::to_string(nextJobNumber_++) : nextJobId_;
      nextJobId_.clear();
      // A job still open is dropped, as the printer starts afresh.
      jobId_ = id;
      modeShifted_ = false;
    }
    Answer(printer, IvecRequest::kStartJob, how, "StartJobResponse",
           IvecResponseField(ok ? kOk : kNg) + (ok ? IvecJobIdField(id) : std::string()));
    return;
  }
  if (op == "VendorCmd") {
    log_.push_back("VendorCmd " + request.ijoperation + " " + request.jobId);
    Misbehaviour how = misbehaviour_[IvecRequest::kModeShift].Next();
    // A request without a jobID has an empty jobId, which would equal the empty jobId_ of a
    // printer with no open job; the emptiness check rules that match out.
    bool understood = request.understood && !jobId_.empty() && request.jobId == jobId_ &&
                      request.ijoperation == "ModeShift" && request.ijmode == "1";
    if (!understood)
      log_.back() += " (refused)";
    bool ok = understood && !how.answerNg;
    if (ok)
      modeShifted_ = true;
    const char* word = ok ? kOk : kNg;
    // The reply repeats the jobID and ijoperation of the request, even when refused: ModeShift
    // comes back as ModeShiftResponse.
    Answer(printer, IvecRequest::kModeShift, how, "VendorCmdResponse",
           IvecResponseField(word) + IvecVendorFields(request.ijoperation + "Response", word) +
               IvecJobIdField(request.jobId));
    return;
  }
  if (op == "EndJob") {
    log_.push_back("EndJob " + request.jobId);
    Misbehaviour how = misbehaviour_[IvecRequest::kEndJob].Next();
    bool understood = request.understood && !jobId_.empty() && request.jobId == jobId_;
    if (!understood)
      log_.back() += " (refused)";
    bool ok = understood && !how.answerNg;
    // A job the printer refused to end stays open.
    if (ok)
      EndJob();
    Answer(printer, IvecRequest::kEndJob, how, "EndJobResponse", IvecResponseField(ok ? kOk : kNg));
    return;
  }
  log_.push_back(op + " (ignored)");
}

void IvecEngine::TakeZuza(PrinterCore& printer, const ZuzaRequest& request) {
  log_.push_back("ZUZA " + request.command);
  // Returning before Next saves the misbehaviour for a request that gets an answer. No job check
  // is needed, as modeShifted_ is set only while a job is open and cleared when one starts or
  // ends.
  if (!modeShifted_) {
    log_.back() += " (ignored)";
    return;
  }
  Misbehaviour how = misbehaviour_[IvecRequest::kStatus].Next();
  std::string text = fields_.ReplyText(request.command);
  // An NG answer still carries the reply text and its length.
  std::string fields = IvecResponseField(how.answerNg ? kNg : kOk) +
                       IvecStatusFields(text, std::to_string(text.size()));
  Answer(printer, IvecRequest::kStatus, how, "GetStatusResponse", fields);
}

void IvecEngine::Answer(PrinterCore& printer, IvecRequest request, const Misbehaviour& how,
                        const std::string& operation, const std::string& fields) {
  for (uint32_t i = 0; i < how.emptyRepliesFirst; ++i)
    printer.QueueReply({}, how.delayMs);
  IvecAnswerKind other = how.otherAnswer.value_or(
      request == IvecRequest::kStatus ? IvecAnswerKind::kModeShift : IvecAnswerKind::kStatus);
  for (uint32_t i = 0; i < how.otherAnswersFirst; ++i)
    printer.QueueReplyText(OtherAnswer(other), how.delayMs);
  // Silence drops only this document. Replies queued above still go out, and the job state has
  // already changed, so a silent EndJob still ends the job.
  if (!how.silent)
    printer.QueueReplyText(IvecResponseDocument(operation, fields, how.padTo), how.delayMs);
}

std::string IvecEngine::OtherAnswer(IvecAnswerKind kind) const {
  switch (kind) {
    case IvecAnswerKind::kStartJob:
      // The id is a fixed "1" and jobId_ stays untouched, so this document starts no job.
      return IvecResponseDocument("StartJobResponse", IvecResponseField(kOk) + IvecJobIdField("1"));
    case IvecAnswerKind::kEndJob:
      return IvecResponseDocument("EndJobResponse", IvecResponseField(kOk));
    case IvecAnswerKind::kModeShift:
      return IvecResponseDocument(
          "VendorCmdResponse", IvecResponseField(kOk) + IvecVendorFields("ModeShiftResponse", kOk) +
                                   IvecJobIdField(jobId_));
    case IvecAnswerKind::kOtherVendorCmd:
      return IvecResponseDocument("VendorCmdResponse",
                                  IvecResponseField(kOk) +
                                      IvecVendorFields("NozzleCheckResponse", kOk) +
                                      IvecJobIdField(jobId_));
    case IvecAnswerKind::kStatus:
      // The status answer is built after the switch, which also gives the function a return value
      // for a kind outside the enumerators.
      break;
  }
  std::string text = fields_.ReplyText("");
  return IvecResponseDocument(
      "GetStatusResponse",
      IvecResponseField(kOk) + IvecStatusFields(text, std::to_string(text.size())));
}

}  // namespace simprinter
