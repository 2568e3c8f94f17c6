#pragma once
// The data rules that are not chains of readings hand the scanned text to the print associations (association
// readings, delivery notes, checks and cancellations) or to the job acquisition from machine software (job export
// and import). This unit holds that dispatch and what surrounds each call; the components themselves are reached
// through the two calls at the end.
#include <string>

#include "host/http/Client.h"
#include "request/ArchiveWork.h"
#include "request/DataRule.h"

namespace varnek::production {

// The text the app sends when it opens the data-input screen.
inline constexpr const char* kOpeningText = "APERTURAQIMDATAFORM";

// What a handed-off reading answers: its status and message as the component left them.
struct HandOffOutcome {
  int status = 0;
  std::string message;
};

// What the components work with: the request's work, the client of outside services, and the button scanned
// under.
struct HandOffContext {
  request::ArchiveWork& work;
  http::Client& outside;
  std::string button_code;
};

// True for the rules whose readings are handed off.
bool IsHandedOff(request::DataRule rule);

// The reading (or the opening text) under a handed-off rule; `confirmed` answers a question the component asked.
// A component's failure passes to the caller.
HandOffOutcome HandOffReading(const HandOffContext& context, request::DataRule rule, const std::string& text,
                              bool confirmed);

// A note on the operator's latest association reading.
HandOffOutcome HandOffAssociationNote(const HandOffContext& context, const std::string& note);

// ---------------------------------------------------------------------------------------------------------------
// The two calls into the components
// ---------------------------------------------------------------------------------------------------------------

enum class AssociationStep {
  kOpen,
  kRead,
  kAddNote,
  kAskDeliveryNote,
  kCreateDeliveryNote,
  kVerify,
  kAskCancel,
  kCancel,
};

enum class JobStep { kExport, kValidateImport };

// One step of the print associations on the request's archive transaction (kOpen takes no text).
HandOffOutcome RunAssociationStep(const HandOffContext& context, AssociationStep step, const std::string& text);
// One step of the job acquisition for a reading; a failure raises its message.
void RunJobStep(const HandOffContext& context, JobStep step, const std::string& reading);

}  // namespace varnek::production
