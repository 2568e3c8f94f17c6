#pragma once
// Chains of readings: each scanned text of an operator takes the next position of his unfinished chain
// (DATO1..DATO4), is recognised, and either waits as an entering reading or completes the chain, which is then
// confirmed as an opening chain or as the closing chain of the operator's matching open chain.
//
// The transitions of one reading (a row of VARNEKLOG):
//   (none)   -> ENTRANTE          recognised, chain not complete
//   (none)   -> DATONONVALIDO -1  refused: recognition, mismatch with the open chain, clash with an open chain,
//                                 database error
//   (none), ENTRANTE -> CONFERMATO + new chain id, APERTURA or CHIUSURA   the reading completes the chain
//   ENTRANTE -> DATOABBANDONATO -1  the screen is opened again, or more entering readings than a chain holds
//   CONFERMATO APERTURA -> linked to its closing chain (closed)
#include <cstdint>
#include <string>

#include "archive/ScanLog.h"
#include "production/chains/ChainSettings.h"
#include "production/chains/ReadingRecognizer.h"
#include "request/ArchiveWork.h"
#include "request/DataRule.h"

namespace varnek::production {

// What the app is told about one reading.
struct ReadingOutcome {
  uint16_t status = 1;
  std::string message;
  bool lookup = false;  // the app looks the reading up (an order QR code or series)
};

// The "Status" values of a reading beyond success and failure.
enum class ReadingStatusCode : uint16_t { kJobImportWaiting = 2, kMachineRecognized = 3, kQuestion = 99 };

// A readings chain's state machine for one request. Its writes go to the request's transaction, which the caller
// commits also after a failure: refused and abandoned readings stay recorded.
class ChainInput {
 public:
  ChainInput(request::ArchiveWork& work, const ChainSettings& settings, request::DataRule rule, archive::ScanLog& log,
             ReadingRecognizer& recognizer, std::string button_code);

  // The app opened the data-input screen: readings left entering are abandoned (and the opening fails saying how
  // many); otherwise the message says which reading is awaited.
  void OpenScreen(ReadingOutcome& outcome);
  // One scanned text. A refusal raises its message after the reading is stored as refused.
  void Record(const std::string& text, ReadingOutcome& outcome);

 private:
  // The operator's entering readings in position order.
  archive::ReadingChain EnteringReadings();
  // Abandons every reading of the list and fails saying how many.
  [[noreturn]] void AbandonAndFail(archive::ReadingChain& readings);
  // A new chain's readings written at once: the operator (correlation by user) and the default DATO2.
  void StartChain(archive::ReadingChain& chain, archive::Reading& reading, archive::ChainPositionSet& placed);
  // Standard mode: the open chain this reading must repeat, loaded into `open_chain` (left empty when the operator
  // has none). Extra mode: the reading must not open a chain that is open already.
  void MatchOpenChain(const archive::ReadingChain& chain, const archive::Reading& reading,
                      archive::ReadingChain& open_chain);
  void FindChainToClose(const archive::ReadingChain& chain, const archive::Reading& reading,
                        archive::ReadingChain& open_chain);
  void CheckOpenChains(const archive::ReadingChain& chain);
  // Confirms the complete chain as an opening chain, or as the closing chain of `open_chain`, all or nothing.
  void Confirm(archive::ReadingChain& chain, archive::ReadingChain& open_chain, archive::Reading& reading);
  // Stores the reading as refused with the failure's message.
  void StoreRefused(archive::Reading& reading, const std::string& message);
  void Store(archive::Reading& reading);

  request::ArchiveWork& work_;
  const ChainSettings& settings_;
  request::DataRule rule_;
  archive::ScanLog& log_;
  ReadingRecognizer& recognizer_;
  ReadingOperator reader_;
};

}  // namespace varnek::production
