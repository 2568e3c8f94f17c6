// The document search on an archive of 100,000 delivery notes: for each filter, the plans of its count and of
// its page, and the time of one search as the route runs it (count, then the page, in a snapshot that only
// reads), p50 and p99 over ROUNDS rounds. Prints a Markdown table; a plan that reads the delivery-note table
// without an index is marked.
//
//   varnek-bench-documents [ROUNDS]     (default 30; builds its archive in a temporary folder, about 30 s)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/DtoJson.h"
#include "db/ConnectionPool.h"
#include "db/Database.h"
#include "db/SqlScript.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "documents/DocumentKind.h"
#include "documents/DocumentSearch.h"
#include "settings/ServerSettings.h"

using namespace varnek;

namespace {

// 1000 customers; 100,000 delivery notes, one in ten on a second line, 40 a day from 2019, each with a line.
constexpr const char* kFill = R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 1000) DO BEGIN
    INSERT INTO CLIENTI (CODICE, RAGSOC) VALUES ('C' || :I, 'Cliente ' || :I);
    I = I + 1;
  END
  I = 1;
  WHILE (I <= 100000) DO BEGIN
    INSERT INTO DDT (ID, LINEA, DATADOCUMENTO, NDOCUMENTO, TIPODOCUMENTO, CODICECLIENTE, SERDOC)
      VALUES (:I, IIF(MOD(:I, 10) = 0, 'DDX', 'DDC'), DATEADD(:I / 40 DAY TO DATE '2019-01-01'), :I, 'VENDITA',
              'C' || (MOD(:I, 1000) + 1), 'DDC' || LPAD(:I, 5, '0'));
    INSERT INTO RIGHEDDT (CODICEDOCUMENTO, NRIGA, CODICEARTICOLO, DESCRIZIONE, SERIALE)
      VALUES (:I, 1, 'ART' || MOD(:I, 5000), 'Articolo ' || MOD(:I, 5000), 'SN' || :I);
    I = I + 1;
  END
END)";

// One row of the output table: the label printed in the first column and the filter JSON, which
// main parses into a documents::DocumentFilter through FromJson before the rounds start.
struct Scenario {
  const char* name;
  const char* filter;  // "Filtro" as the app sends it
};

// With the fill in kFill, line "DDC" holds nine notes in ten (90,000) and "DDX" the other 10,000.
// "one day" gives only DataInizio, the lone first date that the loop in main may widen when its
// count comes back zero.
const Scenario kScenarios[] = {
    {"first page, date order", R"({"Generali":{"Linea":"DDC","TipoDoc":"VENDITA"}})"},
    {"first page, latest first", R"({"Generali":{"Linea":"DDC"},"RowsLimit":{"Ordinamento":1}})"},
    {"page 500 (skip 49,900)", R"({"Generali":{"Linea":"DDC"},"RowsLimit":{"Skip":49900}})"},
    {"by customer name", R"({"Generali":{"Linea":"DDC"},"RowsLimit":{"Ordinamento":2}})"},
    {"one month", R"({"Generali":{"Linea":"DDC"},"Range":{"DataInizio":"2022-03-01","DataFine":"2022-03-31"}})"},
    {"one day", R"({"Generali":{"Linea":"DDC"},"Range":{"DataInizio":"2022-03-15"}})"},
    {"number contains", R"({"Generali":{"Linea":"DDC"},"Range":{"NumeroInizio":"4242"}})"},
    {"customer name contains", R"({"Generali":{"Linea":"DDC"},"Soggetto":{"RagSoc":"Cliente 77"}})"},
    {"text of a line", R"({"Generali":{"Linea":"DDC"},"TestoContenuto":{"Testo":"Articolo 4711"}})"},
    {"small line", R"({"Generali":{"Linea":"DDX"}})"},
};

// Reads the whole file in binary mode, so the SQL scripts reach the database with their line ends
// as written.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A plan reads the delivery-note table without an index when it names it NATURAL.
bool ScansDocuments(const std::string& plan) { return plan.find("A NATURAL") != std::string::npos; }

// A plan spans several lines, and a newline inside a Markdown cell would end the table row, so it
// is flattened before printing.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Fractional milliseconds, so a search under one millisecond still shows in the "%.1f" columns,
// e.g. 0.37 ms prints as 0.4.
double Millis(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

// Nearest rank with rounding on a sorted copy (taken by value, so the caller's order is
// untouched). With 30 times, 0.99 gives 0.99 * 29 + 0.5 = 29.21, index 29, the slowest; 0.5 gives
// 15, the 16th fastest.
double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  // Clamped to at least one round, so every percentile has a value to pick; a non-numeric argument
  // reads as 0 and becomes 1.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  // The process id in the folder name keeps two runs at once from sharing one database file.
  const auto folder = std::filesystem::temp_directory_path() / ("varnek-bench-documents-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "archivio.fdb").string();
  // The pool is built disabled and shut down at the end, before the folder holding the database is
  // removed.
  db::ConnectionPool pool({.enabled = false});
  const db::Connector connector{&pool, settings::ServerSettings().Credentials()};
  try {
    const std::filesystem::path source = VARNEK_SOURCE_DIR;
    // Creates archivio.fdb from the schema fixture read out of the source tree, so the bench needs
    // that tree at run time.
    db::CreateDatabaseFromScripts(connector, file, {ReadText(source / "tests/fixtures/archive_schema.sql")});
    db::Database database(connector);
    database.Connect(file);
    {
      // The transaction lives only in this block, so it has ended before the second script runs
      // against the filled tables.
      db::Transaction fill(database);
      db::Statement(fill, kFill, db::SqlParams::kNone).Execute();
    }
    db::RunSqlScript(database, ReadText(source / "bench/data/bench_documents.sql"));

    // Documents is the count, Items the size of the page; "search" times cover count plus page, as
    // the route spends them.
    std::printf(
        "| Filter | Documents | Items | search p50 ms | search p99 ms | count p99 ms | page p99 ms | Plan of the count "
        "| Plan of the page |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|---|---|\n");
    // The same layout, delivery notes of customers, serves every scenario; only the filter
    // changes.
    const documents::DocumentLayout& layout =
        documents::LayoutOf(documents::DocumentKind::kDeliveryNote, documents::Party::kCustomer);
    for (const Scenario& scenario : kScenarios) {
      documents::DocumentFilter filter;
      FromJson(nlohmann::json::parse(scenario.filter), filter);
      std::vector<double> times, count_times, page_times;
      int64_t total = 0;
      size_t items = 0;
      std::string count_plan, page_plan;
      // rounds + 1 passes: pass 0 fills the database cache and takes the plans, the other passes
      // give the times.
      for (int round = 0; round <= rounds; ++round) {  // round 0 warms the cache and is not counted
        // The clock starts before the snapshot opens, so opening the transaction is part of the
        // measured search.
        const auto start = std::chrono::steady_clock::now();
        db::ReadScope transaction(database, db::TransactionKind::kSnapshot);
        documents::DocumentSearch search(transaction, layout, filter);
        total = search.Count();
        // As the route does: a count of zero with only a first date set is widened and counted
        // again, inside the count's time.
        if (total == 0 && search.CanWidenLoneFirstDate()) {
          search.WidenLoneFirstDate();
          total = search.Count();
        }
        const auto counted = std::chrono::steady_clock::now();
        // The page uses the filter's own rows settings, so "page 500" really skips 49,900 rows.
        items = search.Page(filter.rows).size();
        const auto paged = std::chrono::steady_clock::now();
        if (round > 0) {
          times.push_back(Millis(paged - start));
          count_times.push_back(Millis(counted - start));
          page_times.push_back(Millis(paged - counted));
        }
        // Plans are taken after any widening, so they describe the SQL the search actually ran;
        // preparing them happens after the clock stops and in an uncounted pass.
        if (round == 0) {
          count_plan = OneLine(db::Statement(transaction, search.CountSql()).Plan());
          page_plan = OneLine(db::Statement(transaction, search.PageSql(filter.rows.order)).Plan());
        }
      }
      // Documents and Items come from the last pass; every pass runs the same search on unchanged
      // data.
      std::printf("| %s | %lld | %zu | %.1f | %.1f | %.1f | %.1f | %s%s | %s%s |\n", scenario.name,
                  static_cast<long long>(total), items, Percentile(times, 0.5), Percentile(times, 0.99),
                  Percentile(count_times, 0.99), Percentile(page_times, 0.99),
                  ScansDocuments(count_plan) ? "**scan** " : "", count_plan.c_str(),
                  ScansDocuments(page_plan) ? "**scan** " : "", page_plan.c_str());
    }
  } catch (const std::exception& failure) {
    // A failure anywhere, setup or search, ends the run with status 1 and removes the temporary
    // folder.
    std::fprintf(stderr, "varnek-bench-documents: %s\n", failure.what());
    std::filesystem::remove_all(folder);
    return 1;
  }
  pool.Shutdown();
  std::filesystem::remove_all(folder);
  std::printf("\n%d rounds per filter, one search (count and page) per round in a read-only snapshot\n", rounds);
  return 0;
}
