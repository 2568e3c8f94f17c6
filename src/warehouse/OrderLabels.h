#pragma once
// Article labels for customer orders: the operator scans an order's series code, picks one of its articles and a
// label model, and the server prints one label filled from the order and the article master file.
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Dto.h"
#include "common/Request.h"
#include "common/Response.h"
#include "host/http/Client.h"
#include "request/ArchiveWork.h"

namespace varnek::warehouse {

struct OrderRequest : Request {
  std::string series_code;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Codice", series_code);
  }
};

struct OrderArticle {
  std::string code;
  std::string extension;
  std::string description;
  int ordered = 0;

  template <class V>
  void Fields(V& v) {
    v("Codice", code);
    v("Estensione", extension);
    v("Descrizione", description);
    v("QtaOrdine", ordered);
  }
};

struct OrderResponse : Response {
  std::string series_code;
  DateTime date;
  std::string number;
  std::string customer_name;
  DateTime delivery_date;
  std::vector<OrderArticle> articles;

  OrderResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("SerDoc", series_code);
    v("DataDocumento", date, kDateOnly);
    v("NumeroDocumento", number);
    v("RagSoc", customer_name);
    v("DataConsegna", delivery_date, kDateOnly);
    v("Articoli", articles);
  }
};

struct ArticleLabelRequest : Request {
  std::string series_code;
  std::string article_code;
  std::string article_extension;
  int quantity = 0;  // sent by the app, not used
  std::string print_service_url;
  int printer = 0;
  bool print_date = false;
  int model = 0;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("SerDoc", series_code);
    v("CodiceArticolo", article_code);
    v("EstensioneCodice", article_extension);
    v("Quantita", quantity);
    v("ServerStampa", print_service_url);
    v("Stampante", printer);
    v("RiportaDataStampa", print_date);
    v("ModelloEtichetta", model);
  }
};

struct ArticleLabelResponse : Response {
  ArticleLabelResponse() : Response(Outcome::kSuccess) {}
};

// The order's heading and its articles (one per code and extension, with the summed quantity, in the order of
// their first line). Nothing is written.
OrderResponse ReadOrder(request::ArchiveWork& work, const OrderRequest& request);

// Prints one article label. The print service named in the request is contacted only when it is the one the
// company configured (TABX "DocF_ZelvoQimPrint_URL", the user's row or the company-wide one); any other address is
// refused before anything is sent.
ArticleLabelResponse PrintArticleLabel(request::ArchiveWork& work, http::Client& print_service,
                                       const ArticleLabelRequest& request);

// Whether an address the app sent names a configured print service: equal to one of them, without regard to case,
// surrounding blanks or trailing slashes; an empty configured address names none.
bool IsConfiguredPrintService(const std::string& url, const std::vector<std::string>& configured);

}  // namespace varnek::warehouse
