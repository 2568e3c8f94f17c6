#pragma once
// The raw counting rows of pallet, carton and serial counting: one row per reading inserted as it comes, or
// deleted again by all its codes. Works on its own connection and transaction, without the request set-up.
#include <string>

#include "common/Request.h"
#include "common/Response.h"
#include "request/ArchiveWork.h"

namespace varnek::warehouse {

// "Status" of a raw counting row answer.
enum class RawRowOutcome { kNotDone = -1, kDone = 1, kStatementFailed = -2, kNothingToDelete = -3 };

// "Modalita" that deletes instead of inserting.
inline constexpr int kDeleteRawRows = 3;

struct RawCountRequest : Request {
  std::string location;
  std::string pallet;
  std::string carton;
  std::string article;
  std::string serial;
  int quantity = 0;
  int session_id = 0;  // 0 or less: a new session
  int mode = 0;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Ubicazione", location);
    v("CodicePallet", pallet);
    v("CodiceCartone", carton);
    v("CodiceArticolo", article);
    v("Seriale", serial);
    v("Quantita", quantity);
    v("IdSessione", session_id);
    v("Modalita", mode);
  }
};

struct RawCountResponse : Response {
  RawCountResponse() : Response(RawRowOutcome::kNotDone) {}
  RawCountResponse(RawRowOutcome outcome, std::string text) : Response(outcome, std::move(text)) {}
};

// Inserts the row (answering its session number) or, in the delete mode, deletes every row with exactly these
// codes. A failure before the statement (user, archive, session number) is meant for the kStatusZero channel.
RawCountResponse RecordRawCountRow(request::ArchiveWork& work, const RawCountRequest& request);

}  // namespace varnek::warehouse
