/*
 * Matches a request to a route. RouteTable::Match scans routes in registration order and returns
 * the first one whose method, case-insensitive path and Accept rule all fit.
 */
#include "host/Routes.h"

#include "common/TextUtils.h"

namespace varnek::host {

bool AcceptMatches(const std::string* accept, std::string_view produces) {
  if (accept == nullptr) return false;
  std::string_view text = *accept;
  if (text.find("*/*") != std::string_view::npos) return true;
  std::string_view first = text.substr(0, text.find(','));
  first = first.substr(0, first.find(';'));
  return SameText(TrimView(first), produces);
}

void ControllerRoutes::Add(const std::string& method, const std::string& method_path, const std::string& produces,
                           RouteHandler handler, RunPlace run_place, FailureAnswer failure_answer, RouteApi api) {
  table_.Add(Route{class_path_, method_path, method, produces, std::move(handler), run_place, std::move(failure_answer),
                   std::move(api)});
}

const Route* RouteTable::Match(std::string_view method, std::string_view path, const std::string* accept) const {
  for (const Route& route : routes_) {
    if (route.method != method) continue;
    // Checking the total length first fixes the split point. "/Connessione/Test" then matches
    // class "/connessione" plus method "/Test".
    if (path.size() != route.class_path.size() + route.method_path.size()) continue;
    if (!SameText(path.substr(0, route.class_path.size()), route.class_path)) continue;
    if (!SameText(path.substr(route.class_path.size()), route.method_path)) continue;
    if (AcceptMatches(accept, route.produces)) return &route;
  }
  return nullptr;
}

}  // namespace varnek::host
