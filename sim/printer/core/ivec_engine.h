// A printer that speaks IVEC: it answers StartJob with a job id, the
// ModeShift vendor command and EndJob, and inside a job whose mode was
// shifted it answers each ZUZA request frame with a GetStatusResponse whose
// ReadData holds the ZUZA reply text (without its length prefix) and whose
// NumberOfBytes holds that text's length.
//
// It refuses with "NG": a request whose namespaces or param_set it does not
// understand, ModeShift or EndJob for a job id that is not the open job's,
// and a vendor command other than ModeShift with ijmode 1. It ignores ZUZA
// requests outside a job or before ModeShift, and writes that are no IVEC
// document. A soft reset (or the vendor reset request) ends the open job.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "printer/core/ivec_documents.h"
#include "printer/core/misbehaviour.h"
#include "printer/core/printer_core.h"
#include "printer/core/zuza_frames.h"

namespace simprinter {

// The requests an IVEC printer answers, for misbehaviour.
enum class IvecRequest {
  kStartJob,
  kModeShift,
  kEndJob,
  kStatus,  // a ZUZA request inside a job, answered with a GetStatusResponse
};

inline constexpr uint32_t kFirstIvecJobId = 4001;

class IvecEngine : public PrinterProtocol {
 public:
  // ---- what it answers
  // The fields of the ZUZA replies carried in status responses.
  void SetField(std::string key, std::string value);
  void RemoveField(const std::string& key);
  void SetLeadText(std::string text);
  // The job id the next StartJob gets (after it the count goes on from
  // where it was). Job ids otherwise count up from kFirstIvecJobId.
  void SetNextJobId(std::string id);

  // ---- misbehaviour, for the next requests of that kind in turn
  // (Misbehaviour::times); uses silent, answerNg, emptyRepliesFirst,
  // otherAnswersFirst, otherAnswer, padTo and delayMs.
  void Misbehave(IvecRequest request, const Misbehaviour& how);
  void ClearMisbehaviour();

  // ---- its state and what reached it
  bool InJob() const;
  std::string JobId() const;  // the open job's id; empty without one
  bool ModeShifted() const;
  // The requests taken, in order: "StartJob", "VendorCmd <ijoperation>
  // <jobID>", "EndJob <jobID>", "ZUZA <command>", with " (ignored)" for a
  // ZUZA request it did not answer and " (refused)" for one it answered NG
  // on its own account.
  std::vector<std::string> Log() const;

  void OnWrite(PrinterCore& printer, const uint8_t* data, size_t bytes) override;
  void OnSoftReset(PrinterCore& printer) override;
  void OnVendorSet(PrinterCore& printer, const Bytes& request) override;

 private:
  void TakeRequest(PrinterCore& printer, const IvecRequestDocument& request);
  void TakeZuza(PrinterCore& printer, const ZuzaRequest& request);
  // Queues what `how` puts before the answer, then the answer unless silent.
  void Answer(PrinterCore& printer, IvecRequest request, const Misbehaviour& how,
              const std::string& operation, const std::string& fields);
  std::string OtherAnswer(IvecAnswerKind kind) const;
  void EndJob();

  ZuzaFieldTable fields_;
  std::map<IvecRequest, MisbehaviourQueue> misbehaviour_;
  uint32_t nextJobNumber_ = kFirstIvecJobId;
  std::string nextJobId_;
  std::string jobId_;
  bool modeShifted_ = false;
  std::vector<std::string> log_;
};

}  // namespace simprinter
