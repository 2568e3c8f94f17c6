/*
 * Serves two order requests. ReadOrder returns an order's heading, customer name and summed
 * articles. PrintArticleLabel builds one article's label from a customer order and the article
 * master file and sends it to a print service. OrderStore holds the statements, all bound to the
 * request's transaction. PrintArticleLabel checks the database, report folder, print
 * configuration, label model and template before reading any label data, and releases the work
 * before the slow print call.
 */
#include "warehouse/OrderLabels.h"

#include <fmt/printf.h>

#include <cmath>

#include "archive/Parties.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Record.h"
#include "db/Statement.h"
#include "settings/CompanySettings.h"
#include "warehouse/ArticleLabel.h"
#include "warehouse/LabelPrinting.h"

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
// Caps the client-sent URL quoted in an error at 200 bytes.
constexpr size_t kShownUrlBytes = 200;

constexpr const char* kSqlOrder = "SELECT * FROM ORDC WHERE SERDOC=:SERDOC";
constexpr const char* kSqlOrderArticles =
    "SELECT A.CODICEARTICOLO, A.ESTENSIONECODICE, B.DESCRIZIONE1, A.QTA FROM (SELECT MIN(NRIGA) AS NRIGA, "
    "CODICEARTICOLO, ESTENSIONECODICE, SUM(QUANTITAINCIFRE) AS QTA FROM RIGHEORDC WHERE "
    "CODICEDOCUMENTO=:CODICEDOCUMENTO AND CODICEARTICOLO IS NOT NULL AND QUANTITAINCIFRE>0 GROUP BY CODICEARTICOLO, "
    "ESTENSIONECODICE) A LEFT JOIN ANAMAG B ON A.CODICEARTICOLO=B.CODICE ORDER BY A.NRIGA";
// Used with BindOrNull, so an empty extension matches only articles whose extension is NULL.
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

// An article of an order: its lines of one code and extension added up, with the master file's description.
struct OrderArticleRow {
  std::string code;
  std::string extension;
  std::string description;
  double quantity = 0;

  template <class V>
  void Columns(V& v) {
    v("CODICEARTICOLO", code);
    v("ESTENSIONECODICE", extension);
    v("DESCRIZIONE1", description);
    v("QTA", quantity);
  }
};

// The columns of the article master file (ANAMAG) a label shows.
struct MasterArticle {
  std::string code2;
  std::string code3;
  std::string description1;
  std::string description2;
  std::string classification1;
  std::string classification2;
  std::string classification3;
  std::string classification4;
  std::string classification5;
  std::string classification6;
  double sale_price = 0;
  bool has_sale_price = false;  // a price of zero is printed, a missing one is not

  template <class V>
  void Columns(V& v) {
    v("CODICE2", code2);
    v("CODICE3", code3);
    v("DESCRIZIONE1", description1);
    v("DESCRIZIONE2", description2);
    v("CLASSIFICAZIONE1", classification1);
    v("CLASSIFICAZIONE2", classification2);
    v("CLASSIFICAZIONE3", classification3);
    v("CLASSIFICAZIONE4", classification4);
    v("CLASSIFICAZIONE5", classification5);
    v("CLASSIFICAZIONE6", classification6);
    v("PREZZOVENDITA", sale_price);
  }
};

// The customer orders and the article master file, read in the request's transaction.
class OrderStore {
 public:
  explicit OrderStore(db::Transaction& transaction)
      : order_(transaction, kSqlOrder),
        customer_(transaction, archive::PartyByCodeSql(archive::kCustomerTable)),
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
    archive::PartyRow customer;
    // An unknown customer code yields an empty name instead of a failure.
    if (customer_.FindFirst()) db::ReadColumns(customer_.Current(), customer);
    return customer.name;
  }

  std::vector<OrderArticle> Articles(int order_id) {
    std::vector<OrderArticle> articles;
    articles_.Bind("CODICEDOCUMENTO", order_id);
    for (articles_.Execute(); articles_.Fetch();) {
      OrderArticleRow row;
      db::ReadColumns(articles_.Current(), row);
      // The summed quantity is truncated toward zero: 6.9 becomes 6, and a sum of 0.5 becomes 0.
      articles.push_back({row.code, row.extension, row.description, static_cast<int>(std::trunc(row.quantity))});
    }
    return articles;
  }

  // The master-file row of the article; false when there is none.
  bool FindArticle(const std::string& code, const std::string& extension, MasterArticle& to) {
    article_.Bind("CODICE", code);
    db::BindOrNull(article_, "ESTENSIONE", extension);
    if (!article_.FindFirst()) return false;
    db::ReadColumns(article_.Current(), to);
    to.has_sale_price = !article_.Current().IsNull("PREZZOVENDITA");
    return true;
  }

 private:
  db::Statement order_, customer_, articles_, article_;
};

// The print configuration of the request, checked, and only for a configured print service.
PrintServiceConfig CheckedPrintConfig(request::ArchiveWork& work, const ArticleLabelRequest& request) {
  // Built from the request itself, so the URL has to be vetted against the company parameters
  // below before anything is printed.
  PrintServiceConfig config{request.print_service_url, request.user_id, request.company, request.printer};
  ValidatePrintConfig(config);
  settings::CompanySettings settings(work.archive());
  settings.BeginUpdate();
  // Reads the parameter set for the requesting user and the one stored under user 0. A match with
  // either one is accepted.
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

void FillFromMasterFile(const MasterArticle& article, const ArticleLabelModel& model, ArticleLabel& label) {
  label.code2 = article.code2;
  label.code3 = article.code3;
  label.description = article.description1;
  // Models that do not show the master file get only the codes and the first description.
  if (!model.ShowsMasterFile()) return;
  label.SetDescriptions(label.description, article.description2);
  label.classification1 = article.classification1;
  label.classification2 = article.classification2;
  label.classification3 = article.classification3;
  label.classification4 = article.classification4;
  label.classification5 = article.classification5;
  label.classification6 = article.classification6;
  // Prices are set only when PREZZOVENDITA is not NULL, so a stored 0 still prints.
  if (article.has_sale_price) label.SetPrices(article.sale_price);
}

}  // namespace

// Compares only the base URLs, ignoring case. A request whose base URL is empty is refused
// outright, so it can never match a blank parameter.
bool IsConfiguredPrintService(const std::string& url, const std::vector<std::string>& configured) {
  const std::string wanted = PrintServiceBaseUrl(url);
  if (wanted.empty()) return false;
  for (const std::string& candidate : configured)
    if (SameText(PrintServiceBaseUrl(candidate), wanted)) return true;
  return false;
}

OrderResponse ReadOrder(request::ArchiveWork& work, const OrderRequest& request) {
  OrderResponse response;
  OrderStore store(work.transaction());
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

namespace {

// The label's fields from the order and the master file.
ArticleLabel ReadArticleLabel(request::ArchiveWork& work, const ArticleLabelRequest& request,
                              const ArticleLabelModel& model) {
  ArticleLabel label;
  // The print date is taken from the work's clock, and only when the request asks for it.
  if (request.print_date) label.print_date = LabelDate(work.Now());
  OrderStore store(work.transaction());
  CustomerOrder order;
  if (!store.FindOrder(request.series_code, order))
    throw OperationError(fmt::sprintf(kOrderNotFound, request.series_code));
  label.delivery_date = LabelDate(order.delivery_date);
  // The document number and date are filled only for models that show the document.
  if (model.ShowsDocument()) {
    label.document_number = order.number;
    label.document_date = LabelDate(order.date);
  }
  MasterArticle article;
  if (!store.FindArticle(request.article_code, request.article_extension, article)) {
    // The message names the extension only when the request gave one.
    throw OperationError(
        request.article_extension.empty()
            ? fmt::sprintf(kArticleNotFound, request.article_code)
            : fmt::sprintf(kArticleWithExtensionNotFound, request.article_code, request.article_extension));
  }
  label.code = request.article_code;
  label.extension = request.article_extension;
  FillFromMasterFile(article, model, label);
  return label;
}

}  // namespace

ArticleLabelResponse PrintArticleLabel(request::ArchiveWork& work, http::Client& print_service,
                                       const ArticleLabelRequest& request) {
  ArticleLabelResponse response;
  work.archive();  // a database that does not open is reported before the request's own faults
  const std::string report_folder = ReportFolder(work.user());
  // Checked before the model and template, so a bad or unlisted print service is reported before
  // any other fault in the request.
  const PrintServiceConfig config = CheckedPrintConfig(work, request);
  const std::optional<ArticleLabelModel> model = ChooseArticleLabelModel(request.model, request.article_code);
  // ChooseArticleLabelModel gets both the requested model and the article code. An empty result is
  // reported with the range of models allowed.
  if (!model) throw OperationError(fmt::sprintf(kModelNotProvided, request.model));
  const std::string template_file = ExistingTemplate(report_folder, model->template_name);
  const ArticleLabel label = ReadArticleLabel(work, request, *model);
  work.Release();  // the print service may take its time: it holds no attachment meanwhile
  // The label's variables are rendered for the chosen template. A refusal by the service arrives
  // with kPrintRefused in front of its reason.
  PrintLabel(print_service, config, template_file, label.ToZpl(model->template_name), kPrintRefused);
  // Success carries no data, so the default response is returned.
  return response;
}

}  // namespace varnek::warehouse
