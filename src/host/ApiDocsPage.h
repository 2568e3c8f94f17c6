#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace varnek::host {

// The page at /docs, written from the API document (host/ApiDocument.h): every route with its request and answer
// as tables of keys and kinds, its failure statuses, and a form that sends an editable example to the server and
// shows the answer. The page is whole in itself (no outside script or style), so it works where the server is
// offline. "#try=post:/user/login&body=<JSON>" in its address fills that route's form and sends it on load.
std::string ApiDocsPage(const nlohmann::ordered_json& document);

}  // namespace varnek::host
