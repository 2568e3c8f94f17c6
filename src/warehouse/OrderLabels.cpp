#include "warehouse/OrderLabels.h"

#include <fmt/printf.h>

#include <cmath>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Record.h"
#include "db/Statement.h"
#include "request/RequestSetup.h"
#include "settings/CompanySettings.h"
#include "warehouse/ArticleLabel.h"
#include "warehouse/LabelPrinting.h"
#include "warehouse/WarehouseRequest.h"

namespace varnek::warehouse {

namespace {

constexpr const char* kOrderCodeNotRecognized = "Codice %s non riconosciuto";
constexpr const char* kOrderNotFound = "Ordine SerDoc %s non trovato";
constexpr const char* kArticleNotFound = "Articolo %s non trovato";
constexpr const char* kArticleWithExtensionNotFound = "Articolo cod. %s - est. %s non trovato";
constexpr const char* kModelNotProvided = "Modello etichetta %d non previsto (ammessi da 0 a 4)";
constexpr const char* kServiceNotConfigured =
    "Server di stampa \"%s\" non autorizzato: non corrisponde al parametro \"%s\" della ditta";
constexpr const char* kPrintRefused = "Risposta negativa dal server di stampa\r\n";
constexpr size_t kShownUrlBytes = 200;

constexpr const char* kSqlOrder = "SELECT * FROM ORDC WHERE SERDOC=:SERDOC";
constexpr const char* kSqlCustomer = "SELECT RAGSOC FROM CLIENTI WHERE CODICE=:CODICE";
constexpr const char* kSqlOrderArticles =
    "SELECT A.CODICEARTICOLO, A.ESTENSIONECODICE, B.DESCRIZIONE1, A.QTA FROM (SELECT MIN(NRIGA) AS NRIGA, "
    "CODICEARTICOLO, ESTENSIONECODICE, SUM(QUANTITAINCIFRE) AS QTA FROM RIGHEORDC WHERE "
    "CODICEDOCUMENTO=:CODICEDOCUMENTO AND CODICEARTICOLO IS NOT NULL AND QUANTITAINCIFRE>0 GROUP BY CODICEARTICOLO, "
    "ESTENSIONECODICE) A LEFT JOIN ANAMAG B ON A.CODICEARTICOLO=B.CODICE ORDER BY A.NRIGA";
constexpr const char* kSqlArticle =
    "SELECT * FROM ANAMAG WHERE CODICE=:CODICE AND ESTENSIONE IS NOT DISTINCT FROM :ESTENSIONE";

// The heading of a customer order (ORDC).
struct CustomerOrder {
  int32_t id = 0;
  std::string series_code;
  DateTime date;
  std::string number;
  DateTime delivery_date;
  std::string customer_code;

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("SERDOC", series_code);
    v("DATADOCUMENTO", date, db::kDateColumn);
    v("NDOCUMENTO", number);
    v("DATACONSEGNA", delivery_date, db::kDateColumn);
    v("CODICECLIENTE", customer_code);
  }
};

// The customer orders and the article master file, read in the request's transaction.
class OrderStore {
 public:
  explicit OrderStore(db::Transaction& transaction)
      : order_(transaction, kSqlOrder),
        customer_(transaction, kSqlCustomer),
        articles_(transaction, kSqlOrderArticles),
        article_(transaction, kSqlArticle) {}

  bool FindOrder(const std::string& series_code, CustomerOrder& to) {
    order_.Bind("SERDOC", series_code);
    if (!order_.FindFirst()) return false;
    db::ReadColumns(order_.Current(), to);
    return true;
  }

  std::string CustomerName(const std::string& code) {
    customer_.Bind("CODICE", code);
    return customer_.FindFirst() ? customer_.Current().AsString("RAGSOC") : std::string();
  }

  std::vector<OrderArticle> Articles(int order_id) {
    std::vector<OrderArticle> articles;
    articles_.Bind("CODICEDOCUMENTO", order_id);
    for (articles_.Execute(); articles_.Fetch();) {
      const db::Row& row = articles_.Current();
      articles.push_back({row.AsString("CODICEARTICOLO"), row.AsString("ESTENSIONECODICE"),
                          row.AsString("DESCRIZIONE1"), static_cast<int>(std::trunc(row.AsDouble("QTA")))});
    }
    return articles;
  }

  // The master-file row of the article; false when there is none.
  const db::Row* FindArticle(const std::string& code, const std::string& extension) {
    article_.Bind("CODICE", code);
    db::BindOrNull(article_, "ESTENSIONE", extension);
    return article_.FindFirst() ? &article_.Current() : nullptr;
  }

 private:
  db::Statement order_, customer_, articles_, article_;
};

// The print configuration of the request, checked, and only for a configured print service.
PrintServiceConfig CheckedPrintConfig(request::RequestSetup& setup, const ArticleLabelRequest& request) {
  PrintServiceConfig config{request.print_service_url, request.user_id, request.company, request.printer};
  ValidatePrintConfig(config);
  settings::CompanySettings settings(setup.archive());
  settings.BeginUpdate();
  const std::vector<std::string> configured = {settings.Text(kPrintServiceUrlSetting, request.user_id),
                                               settings.Text(kPrintServiceUrlSetting, 0)};
  settings.EndUpdate();
  if (!IsConfiguredPrintService(request.print_service_url, configured)) {
    throw OperationError(kPrintConfigFailed + fmt::sprintf(kServiceNotConfigured,
                                                           Abbreviated(request.print_service_url, kShownUrlBytes),
                                                           kPrintServiceUrlSetting));
  }
  return config;
}

void FillFromMasterFile(const db::Row& article, const ArticleLabelModel& model, ArticleLabel& label) {
  label.code2 = article.AsString("CODICE2");
  label.code3 = article.AsString("CODICE3");
  label.description = article.AsString("DESCRIZIONE1");
  if (!model.ShowsMasterFile()) return;
  label.SetDescriptions(label.description, article.AsString("DESCRIZIONE2"));
  label.classification1 = article.AsString("CLASSIFICAZIONE1");
  label.classification2 = article.AsString("CLASSIFICAZIONE2");
  label.classification3 = article.AsString("CLASSIFICAZIONE3");
  label.classification4 = article.AsString("CLASSIFICAZIONE4");
  label.classification5 = article.AsString("CLASSIFICAZIONE5");
  label.classification6 = article.AsString("CLASSIFICAZIONE6");
  if (!article.IsNull("PREZZOVENDITA")) label.SetPrices(article.AsDouble("PREZZOVENDITA"));
}

}  // namespace

bool IsConfiguredPrintService(const std::string& url, const std::vector<std::string>& configured) {
  const std::string wanted = PrintServiceBaseUrl(url);
  if (wanted.empty()) return false;
  for (const std::string& candidate : configured)
    if (SameText(PrintServiceBaseUrl(candidate), wanted)) return true;
  return false;
}

OrderResponse ReadOrder(const settings::Environment& environment, const OrderRequest& request) {
  OrderResponse response;
  WarehouseRequest work(environment, request);
  OrderStore store(work.setup().transaction());
  CustomerOrder order;
  if (!store.FindOrder(request.series_code, order))
    throw OperationError(fmt::sprintf(kOrderCodeNotRecognized, request.series_code));
  response.series_code = request.series_code;
  response.date = order.date;
  response.number = order.number;
  response.delivery_date = order.delivery_date;
  response.customer_name = store.CustomerName(order.customer_code);
  response.articles = store.Articles(order.id);
  return response;
}

ArticleLabelResponse PrintArticleLabel(const settings::Environment& environment, http::Client& print_service,
                                       const ArticleLabelRequest& request) {
  ArticleLabelResponse response;
  WarehouseRequest work(environment, request);
  const std::string report_folder = ReportFolder(work.setup().user());
  const PrintServiceConfig config = CheckedPrintConfig(work.setup(), request);
  const std::optional<ArticleLabelModel> model = ChooseArticleLabelModel(request.model, request.article_code);
  if (!model) throw OperationError(fmt::sprintf(kModelNotProvided, request.model));
  const std::string template_file = ExistingTemplate(report_folder, model->template_name);

  ArticleLabel label;
  if (request.print_date) label.print_date = LabelDate(environment.now());
  OrderStore store(work.setup().transaction());
  CustomerOrder order;
  if (!store.FindOrder(request.series_code, order))
    throw OperationError(fmt::sprintf(kOrderNotFound, request.series_code));
  label.delivery_date = LabelDate(order.delivery_date);
  if (model->ShowsDocument()) {
    label.document_number = order.number;
    label.document_date = LabelDate(order.date);
  }
  const db::Row* article = store.FindArticle(request.article_code, request.article_extension);
  if (article == nullptr) {
    throw OperationError(
        request.article_extension.empty()
            ? fmt::sprintf(kArticleNotFound, request.article_code)
            : fmt::sprintf(kArticleWithExtensionNotFound, request.article_code, request.article_extension));
  }
  label.code = request.article_code;
  label.extension = request.article_extension;
  FillFromMasterFile(*article, *model, label);
  PrintLabel(print_service, config, template_file, label.ToZpl(model->template_name), kPrintRefused);
  return response;
}

}  // namespace varnek::warehouse
