/*
 * Routes a reading taken under a handed-off data rule to an association step or a job step, and
 * shapes the answer. IsHandedOff names the six rules that HandOffReading accepts; any other rule
 * reaches its default and throws. The opening text chooses whether a step runs at all. The confirm
 * flag chooses between asking and doing for delivery notes and cancellations. Job steps return
 * nothing, so their answers are fixed status and message pairs built only after the step has
 * returned; a step that throws leaves the error to the caller instead.
 */
#include "production/ComponentHandOff.h"

#include "common/Exceptions.h"

namespace varnek::production {

namespace {

using request::DataRule;

constexpr const char* kJobExported = "Lavoro esportato";
constexpr const char* kAwaitingJob = "Attessa commessa";
constexpr const char* kRuleNotAvailable = "Regola qim data non disponibile";

// The values are the statuses the job rules answer: 1 when a job is done or the screen opens, 2
// while a validated import waits.
enum class JobOutcome { kDone = 1, kImportWaiting = 2 };

HandOffOutcome JobAnswer(JobOutcome status, const char* message) { return {static_cast<int>(status), message}; }

}  // namespace

bool IsHandedOff(DataRule rule) {
  switch (rule) {
    case DataRule::kPrintAssociation:
    case DataRule::kPrintDeliveryNote:
    case DataRule::kJobExport:
    case DataRule::kJobImport:
    case DataRule::kVerifyAssociation:
    case DataRule::kCancelAssociation:
      return true;
    default:
      return false;
  }
}

HandOffOutcome HandOffReading(const HandOffContext& context, DataRule rule, const std::string& text, bool confirmed) {
  const bool opening = text == kOpeningText;
  // The print associations answer status 0 with no message until a step says otherwise, and opening the
  // screen runs no step under most of their rules.
  const HandOffOutcome untouched;
  switch (rule) {
    case DataRule::kPrintAssociation:
      return opening ? RunAssociationStep(context, AssociationStep::kOpen, {})
                     : RunAssociationStep(context, AssociationStep::kRead, text);
    case DataRule::kPrintDeliveryNote:
      if (opening) return untouched;
      return RunAssociationStep(
          context, confirmed ? AssociationStep::kCreateDeliveryNote : AssociationStep::kAskDeliveryNote, text);
    case DataRule::kVerifyAssociation:
      return opening ? untouched : RunAssociationStep(context, AssociationStep::kVerify, text);
    case DataRule::kCancelAssociation:
      if (opening) return untouched;
      return RunAssociationStep(context, confirmed ? AssociationStep::kCancel : AssociationStep::kAskCancel, text);
    case DataRule::kJobExport:
      // Opening either job screen runs no step and always answers status 1 with the waiting
      // message.
      if (opening) return JobAnswer(JobOutcome::kDone, kAwaitingJob);
      RunJobStep(context, JobStep::kExport, text);
      return JobAnswer(JobOutcome::kDone, kJobExported);
    case DataRule::kJobImport:
      if (opening) return JobAnswer(JobOutcome::kDone, kAwaitingJob);
      RunJobStep(context, JobStep::kValidateImport, text);
      // A validated import answers status 2, not 1, so the client keeps waiting for the job.
      return JobAnswer(JobOutcome::kImportWaiting, kAwaitingJob);
    default:
      throw OperationError(kRuleNotAvailable);
  }
}

HandOffOutcome HandOffAssociationNote(const HandOffContext& context, const std::string& note) {
  return RunAssociationStep(context, AssociationStep::kAddNote, note);
}

// Until the components are wired in, every step answers that the rule is not available.
HandOffOutcome RunAssociationStep(const HandOffContext&, AssociationStep, const std::string&) {
  return {0, kRuleNotAvailable};
}

void RunJobStep(const HandOffContext&, JobStep, const std::string&) { throw OperationError(kRuleNotAvailable); }

}  // namespace varnek::production
