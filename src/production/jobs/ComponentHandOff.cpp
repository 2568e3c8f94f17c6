/*
 * Routes a reading taken under a data rule that is not a chain to one of two components: the print
 * associations, whose status and message are passed back unchanged, or the job acquisition, whose
 * steps return nothing and so get a fixed status and message here. HandOffReading picks the step
 * from three things: the rule, whether the text is the screen's opening text, and whether the
 * operator confirmed a question. RunAssociationStep and RunJobStep build their component afresh on
 * the request's work for every call, so no component state survives from one reading to the next.
 */
#include "production/jobs/ComponentHandOff.h"

#include "common/Exceptions.h"
#include "production/chains/PrintAssociations.h"
#include "production/jobs/JobAcquisition.h"

namespace varnek::production {

namespace {

using request::DataRule;

constexpr const char* kJobExported = "Lavoro esportato";
constexpr const char* kAwaitingJob = "Attessa commessa";
constexpr const char* kRuleNotAvailable = "Regola qim data non disponibile";

// Statuses the job rules answer with: 1 when the reading was handled, 2 for an import reading that
// has only been validated.
enum class JobOutcome { kDone = 1, kImportWaiting = 2 };

HandOffOutcome JobAnswer(JobOutcome status, const char* message) { return {static_cast<int>(status), message}; }

}  // namespace

// Must list the same rules HandOffReading handles; a rule listed here but not there reaches its
// default branch and throws.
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
  // The whole text is compared, case-sensitively, so only the exact marker counts as opening the
  // screen.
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
      // For the job rules, opening only answers that a job order is awaited; a reading runs the
      // step, and a step that throws leaves before any answer is built.
      if (opening) return JobAnswer(JobOutcome::kDone, kAwaitingJob);
      RunJobStep(context, JobStep::kExport, text);
      return JobAnswer(JobOutcome::kDone, kJobExported);
    case DataRule::kJobImport:
      if (opening) return JobAnswer(JobOutcome::kDone, kAwaitingJob);
      RunJobStep(context, JobStep::kValidateImport, text);
      // An import reading only runs the checks of ValidateJobImport, so status 2 sets this answer
      // apart from an export's while nothing has been sent to a machine.
      return JobAnswer(JobOutcome::kImportWaiting, kAwaitingJob);
    default:
      // A rule arrives here only when the caller did not filter with IsHandedOff first.
      throw OperationError(kRuleNotAvailable);
  }
}

HandOffOutcome HandOffAssociationNote(const HandOffContext& context, const std::string& note) {
  return RunAssociationStep(context, AssociationStep::kAddNote, note);
}

HandOffOutcome RunAssociationStep(const HandOffContext& context, AssociationStep step, const std::string& text) {
  request::ArchiveWork& work = context.work;
  // Built for this one step from the request's transaction, the association settings read from the
  // archive and the environment's clock.
  PrintAssociations associations(work.transaction(), PrintAssociationSettings::Read(work.archive()),
                                 work.environment().now);
  const int user = work.user().user_code;
  const AssociationOutcome outcome = [&] {
    switch (step) {
      case AssociationStep::kOpen:
        return associations.Open(user);
      case AssociationStep::kRead:
        return associations.Read(user, text);
      case AssociationStep::kAddNote:
        return associations.AddNote(user, text);
      case AssociationStep::kAskDeliveryNote:
        return associations.AskDeliveryNote(user, text);
      case AssociationStep::kCreateDeliveryNote:
        return associations.CreateDeliveryNote(user, text);
      case AssociationStep::kVerify:
        return associations.Verify(user, text);
      case AssociationStep::kAskCancel:
        return associations.AskCancel(user, text);
      case AssociationStep::kCancel:
        return associations.Cancel(user, text);
    }
    // Reached only for a step value outside the listed enumerators, such as one cast from an
    // integer.
    throw OperationError(kRuleNotAvailable);
  }();
  return {static_cast<int>(outcome.status), outcome.message};
}

void RunJobStep(const HandOffContext& context, JobStep step, const std::string& reading) {
  // Situation code 0 makes JobAcquisition use the user's own situation.
  JobAcquisition jobs(context.work, context.outside, 0, context.button_code);
  if (step == JobStep::kExport)
    jobs.ExportJob(reading);
  else
    jobs.ValidateJobImport(reading);
}

}  // namespace varnek::production
