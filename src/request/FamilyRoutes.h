#pragma once
// A family's routes, each declared in one line that says its request and answer (the handler's parameter and
// result), what it does with the databases and how its failures are answered:
//
//   void RegisterStockCountRoutes(host::ControllerRoutes& controller, const settings::Environment& environment) {
//     request::FamilyRoutes routes(controller, environment);
//     routes.Post("/InputLocation", ScanLocation, Access::kWrite, OnFailure::kStatusZero);
//   }
//
// Every handler has the same shape: it takes the request's work and its request object, and returns its
// response object (or a host::Answer for a text or a file):
//
//   LocationScanResponse ScanLocation(request::ArchiveWork& work, const LocationScanRequest& request);
//
// The route opens the work for the request's user and company, calls the handler and ends the work by the
// declared access: a writing route's work is committed when the handler returns; a failure rolls it back before
// it is answered.
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/Request.h"
#include "host/JsonRoutes.h"
#include "request/ArchiveWork.h"
#include "settings/Environment.h"

namespace varnek::request {

using host::OnFailure;

class FamilyRoutes {
 public:
  // `texts`: how this family words a database that does not open.
  FamilyRoutes(host::ControllerRoutes& controller, const settings::Environment& environment, ConnectionTexts texts = {})
      : controller_(controller), environment_(environment), texts_(texts) {}

  template <class F>
  void Post(const std::string& path, F handler, Access access, OnFailure on_failure = OnFailure::kErrorObject) {
    host::Post(controller_, path, Bound(std::move(handler), access), on_failure, RunPlaceOf(access));
  }

  template <class F>
  void Get(const std::string& path, F handler, Access access, const std::string& produces) {
    host::Get(controller_, path, Bound(std::move(handler), access), produces, RunPlaceOf(access));
  }

 private:
  static host::RunPlace RunPlaceOf(Access access) {
    return access == Access::kNone ? host::RunPlace::kNone : host::RunPlace::kNeeded;
  }

  template <class Req>
  static RequestIdentity IdentityOf(const Req& request) {
    if constexpr (std::is_base_of_v<Request, Req>)
      return {request.user_id, request.company};
    else
      return {};
  }

  // The handler as the host calls it: with the request object only.
  template <class F>
  auto Bound(F handler, Access access) const {
    using Args = typename host::detail::HandlerTraits<F>::Args;
    static_assert(std::is_same_v<std::tuple_element_t<0, Args>, ArchiveWork>,
                  "A family's handler takes its ArchiveWork first");
    const settings::Environment& environment = environment_;
    const ConnectionTexts texts = texts_;
    if constexpr (std::tuple_size_v<Args> == 1) {
      return [&environment, texts, access, handler = std::move(handler)]() {
        ArchiveWork work(environment, {}, access, texts);
        return Finished(work, handler(work));
      };
    } else {
      using Req = std::tuple_element_t<1, Args>;
      return [&environment, texts, access, handler = std::move(handler)](const Req& request) {
        ArchiveWork work(environment, IdentityOf(request), access, texts);
        return Finished(work, handler(work, request));
      };
    }
  }

  template <class R>
  static R Finished(ArchiveWork& work, R&& result) {
    work.Finish();
    return std::forward<R>(result);
  }

  host::ControllerRoutes& controller_;
  const settings::Environment& environment_;
  ConnectionTexts texts_;
};

}  // namespace varnek::request
