#pragma once
// The operator's open chains, closed from a list without scanning the closing sequence, and his latest closed
// chains, opened again from a list. Meant for chains correlated by user. The chains are the operator's whatever
// the button they were made under (a shift recorded under his login among them); the button only chooses how
// the lists show them.
#include <functional>
#include <string>
#include <vector>

#include "common/Request.h"
#include "common/Response.h"
#include "production/chains/OperatorLocks.h"
#include "request/ArchiveWork.h"
#include "settings/Environment.h"

namespace varnek::production {

// Switches off the relay at a machine's configured address; a failure raises its message.
using RelaySwitchOff = std::function<void(const std::string& url)>;

struct ChainListRequest : Request {
  int situation_code = 0;  // not used
  std::string button_code;
  int count = 0;  // how many closed chains at most

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("CodiceSituazione", situation_code);
    v("ControlloCodice", button_code);
    v("NumeroElementi", count);
  }
};

struct ChainRequest : Request {
  int situation_code = 0;   // not used
  std::string button_code;  // not used: closing and reopening take the operator's chains under any button
  int chain_id = 0;
  int flag1 = 0;  // closing: 1 also switches off the machine of the chain

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("CodiceSituazione", situation_code);
    v("ControlloCodice", button_code);
    v("Id", chain_id);
    v("Flag1", flag1);
  }
};

// An open chain as the closing list shows it. "DataOra" is a text: the time of its DATO2.
struct OpenChainItem {
  int id = 0;
  std::string reading2;
  std::string time;
  std::string reading3;
  std::string decoded1;  // the order's customer
  std::string decoded2;  // the order row's description

  template <class V>
  void Fields(V& v) {
    v("Id", id);
    v("Dato2", reading2);
    v("DataOra", time);
    v("Dato3", reading3);
    v("Decodifica1", decoded1);
    v("Decodifica2", decoded2);
  }
};

struct OpenChainsResponse : Response {
  std::vector<OpenChainItem> chains;
  bool flag1_option = false;

  OpenChainsResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Catene", chains);
    v("OpzioneFlag1", flag1_option);
  }
};

// A closed chain as the reopening list shows it; which readings "Text1", "Text2" and "DataOra" show depends on
// the button's data rule.
struct ClosedChainItem {
  int id = 0;
  std::string reading2;
  std::string reading3;
  std::string reading4;
  std::string time;
  std::string text1;
  std::string text2;

  template <class V>
  void Fields(V& v) {
    v("Id", id);
    v("Dato2", reading2);
    v("Dato3", reading3);
    v("Dato4", reading4);
    v("DataOra", time);
    v("Text1", text1);
    v("Text2", text2);
  }
};

struct ClosedChainsResponse : Response {
  std::vector<ClosedChainItem> chains;

  ClosedChainsResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Catene", chains);
  }
};

// Every operation is meant for the kStatusZero channel: a failure rolls the work back and answers "0".
OpenChainsResponse ListOpenChains(request::ArchiveWork& work, const ChainListRequest& request);
// Closes one of the operator's open chains with a closing chain of copies; with "Flag1" 1 the machine of its
// DATO3 is switched off once the closing is committed (a failure to do so is a warning). "Status" stays empty
// when all went well.
Response CloseChain(request::ArchiveWork& work, OperatorLocks& locks, const RelaySwitchOff& switch_off,
                    const ChainRequest& request);
ClosedChainsResponse ListClosedChains(request::ArchiveWork& work, const ChainListRequest& request);
// Opens one of the operator's closed chains again as a new opening chain of copies; "Status" stays empty when
// all went well.
Response ReopenChain(request::ArchiveWork& work, OperatorLocks& locks, const ChainRequest& request);

}  // namespace varnek::production
