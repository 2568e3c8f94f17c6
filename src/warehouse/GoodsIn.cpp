/*
 * Serves the goods-in requests. Each handler opens a GoodsInStore on the request's transaction,
 * and most first resolve the user's goods-in line through LoadLine, which fails when the parameter
 * or the line is missing. FindOrCreateNote repeats FindOrCreateOnce after lock conflicts, rolling
 * back between attempts. The two print handlers first find the label template and check the print
 * configuration, then read or write the archive, and only then call the print service.
 * PrintNoteLabel releases the work before that call, while PrintPackageLabel keeps its inserted
 * row open across it.
 */
#include "warehouse/GoodsIn.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "archive/DocumentNumbering.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Record.h"
#include "db/Transaction.h"
#include "settings/CompanySettings.h"
#include "warehouse/GoodsInStore.h"
#include "warehouse/LabelPrinting.h"

namespace varnek::warehouse {

namespace {

constexpr const char* kLineParameter = "LineaDDTCaricoQimIngressi";
constexpr const char* kParameterMissing = "Parametro \"%s\" non trovato o non valorizzato nel PardoIni dell'utente";
constexpr const char* kLineNotFound = "Linea %s non trovata in archivio (Parametro %s nel PardoIni dell'utente)";
constexpr const char* kDigitsWarning = "La linea corrente prevede %d cifre per il numero documento";
constexpr const char* kDateMissing = "Data documento mancante";
constexpr const char* kNoteSaveFailed = "Errore durante il salvataggio del documento\r\n";
constexpr const char* kNoteNotFound = "Documento Id %d non trovato in archivio";
constexpr const char* kSupplierNotFound = "Fornitore Codice %s non trovato in archivio";
constexpr const char* kPrintFailed = "Stampa non riuscita\r\n";
constexpr const char* kPackageSaveFailed = "Errore durante il salvataggio del collo/pallet\r\n";

constexpr const char* kPackagePrefixSetting = "ColPalInPrefisso";
constexpr const char* kPackageDigitsSetting = "ColPalInCifre";
constexpr const char* kPrintOperatorSetting = "DocF_ZelvoQimPrint_Operatore";
constexpr const char* kPrintCompanySetting = "DocF_ZelvoQimPrint_Ditta";
constexpr const char* kPrintPrinterSetting = "DocF_ZelvoQimPrint_StampanteEticColliDDT";

constexpr int kOpenNotesDays = 7;
// Holds 86,400,000 ms; with kOpenNotesDays it spans the open-notes window.
constexpr int64_t kDayMs = 24 * 60 * 60 * 1000;
constexpr size_t kPackageCodeWidth = 20;
constexpr int kSeriesDigits = 5;

// Firebird's SQL code of a row held by a concurrent transaction (lock or update conflict).
constexpr long kSqlCodeConflict = -913;
// Finding or creating a note waits this often for a concurrent one on the same line, pausing longer each time
// (about a second and a half in all).
constexpr int kNoteAttempts = 25;
// The pause after failed attempt n is kNoteRetryStep * n / 2. That is 5 ms after the first and 120
// ms after the 24th, about 1.5 s over all 24 waits before the 25th attempt gives up.
constexpr std::chrono::milliseconds kNoteRetryStep{10};

// The user's goods-in line; fails when the user names none or the archive lacks it.
archive::NumberingLine LoadLine(request::ArchiveWork& work, GoodsInStore& store) {
  // The line name is a per-user parameter, so different users may receive goods on different
  // lines.
  const std::string name = work.user().Parameter(kLineParameter);
  if (name.empty()) throw OperationError(fmt::sprintf(kParameterMissing, kLineParameter));
  archive::NumberingLine line;
  if (!store.lines().Find(name, line)) throw OperationError(fmt::sprintf(kLineNotFound, name, kLineParameter));
  return line;
}

IncomingNote LoadNote(GoodsInStore& store, int id) {
  IncomingNote note;
  if (!store.FindNote(id, note)) throw OperationError(fmt::sprintf(kNoteNotFound, id));
  return note;
}

// Where and as whom the user prints goods-in labels (the user's rows of TABX).
PrintServiceConfig PrintConfig(request::ArchiveWork& work) {
  settings::CompanySettings settings(work.archive());
  const int user = work.user_id();
  settings.BeginUpdate();
  PrintServiceConfig config;
  // Every value is read with the user's id, so each user has its own rows. An operator or printer
  // code that is not an integer becomes 0, and ValidatePrintConfig, called by PreparePrint, judges
  // the result.
  config.url = settings.Text(kPrintServiceUrlSetting, user);
  config.operator_code = StrToIntDef(settings.Text(kPrintOperatorSetting, user), 0);
  config.company = settings.Text(kPrintCompanySetting, user);
  config.printer = StrToIntDef(settings.Text(kPrintPrinterSetting, user), 0);
  settings.EndUpdate();
  return config;
}

IncomingNoteItem ToItem(const IncomingNote& note) { return {note.id, note.date, note.number, note.line}; }

SupplierList ToList(const std::vector<Supplier>& suppliers) {
  SupplierList list;
  for (const Supplier& supplier : suppliers) list.suppliers.push_back({supplier.code, supplier.name});
  // The count is set from the list's size after filling, so the two always agree.
  list.count = static_cast<int>(list.suppliers.size());
  return list;
}

// Only the year is kept: any day gives 1 January of its year here and 31 December in YearEnd.
// ProposeNoteNumber searches the window between them.
DateTime YearStart(DateTime day) {
  int year, month, d, hour, minute, second, millisecond;
  day.ToParts(year, month, d, hour, minute, second, millisecond);
  return DateTime::FromParts(year, 1, 1);
}

DateTime YearEnd(DateTime day) {
  int year, month, d, hour, minute, second, millisecond;
  day.ToParts(year, month, d, hour, minute, second, millisecond);
  return DateTime::FromParts(year, 12, 31);
}

// Appends the id to the line name, zero-padded to five digits: line "A1" with id 42 gives
// "A100042". An id above 99999 keeps all its digits.
std::string SeriesCode(const std::string& line, int id) { return line + fmt::format("{:0{}}", id, kSeriesDigits); }

// One attempt at finding or creating the note; the line's row is held from the look-up to the commit.
IncomingNote FindOrCreateOnce(request::ArchiveWork& work, const SetNoteRequest& request) {
  GoodsInStore store(work.transaction());
  const archive::NumberingLine line = LoadLine(work, store);
  // The line's row is locked before the search. A concurrent request on the same line is therefore
  // held here, or fails with kSqlCodeConflict, which FindOrCreateNote retries, instead of also
  // missing the note and inserting a second one.
  store.lines().Lock(line.name);
  IncomingNote note;
  // The match is on line, date, number and supplier; a note found is returned unchanged.
  if (store.FindNote(line.name, request.date, request.number, request.supplier_code, note)) return note;
  note.line = line.name;
  note.date = request.date;
  note.number = request.number;
  note.supplier_code = request.supplier_code;
  note.document_type = line.default_document_type;
  note.operator_code = request.user_id;
  WithMessagePrefix(kNoteSaveFailed, [&] {
    // The id, the series code built from it and the insert share one prefix scope. A failure in
    // any of them reports kNoteSaveFailed ahead of the database's message.
    note.id = store.NextNoteId();
    note.series_code = SeriesCode(note.line, note.id);
    store.Insert(note);
  });
  return note;
}

// The configured label's template, and the configuration checked, before any work on the archive.
struct PrintPreparation {
  std::string template_file;
  PrintServiceConfig config;
};

PrintPreparation PreparePrint(request::ArchiveWork& work, const char* template_name) {
  PrintPreparation preparation;
  preparation.template_file = ExistingTemplate(ReportFolder(work.user()), template_name);
  preparation.config = PrintConfig(work);
  ValidatePrintConfig(preparation.config);
  return preparation;
}

}  // namespace

std::string PackageCodeFormat::Code(int id) const {
  // Digits beyond the code's width would be cut anyway; a negative count pads nothing.
  const int width = std::clamp(digits, 0, static_cast<int>(kPackageCodeWidth));
  // For example, prefix "PAL", 8 digits and id 42 give "PAL00000042".
  return db::CutText(prefix + fmt::format("{:0{}}", id, width), kPackageCodeWidth);
}

bool PackageCodeFormat::Accepts(const std::string& code) const {
  // No prefix and zero digits means no format is configured, so every code passes.
  if (prefix.empty() && digits == 0) return true;
  // With prefix "PAL" and 8 digits, "PAL00000042" (11 characters) passes, "PAL42" fails on length,
  // and "PAL0000004X" fails the digit check.
  if (code.size() != prefix.size() + static_cast<size_t>(digits)) return false;
  if (!StartsWithText(code, prefix)) return false;
  return IsDigits(std::string_view(code).substr(prefix.size()));
}

PackageCodeFormat ReadPackageCodeFormat(db::Database& archive) {
  settings::CompanySettings settings(archive);
  settings.BeginUpdate();
  PackageCodeFormat format;
  // User id 0 reads the company-wide row. A digit count that is not an integer reads as 0, which
  // Code treats as no padding.
  format.prefix = settings.Text(kPackagePrefixSetting, 0);
  format.digits = StrToIntDef(settings.Text(kPackageDigitsSetting, 0), 0);
  settings.EndUpdate();
  return format;
}

std::string NextNoteNumber(const std::string& highest, int digits, const std::string& suffix) {
  int counter = 1;
  if (digits > 0) {
    // For example, highest "00041/A" with 5 digits and suffix "/A" gives counter 42 and "00042/A".
    // With no highest number the counter stays 1 ("00001/A"), and with zero digits the result is
    // "1/A".
    if (const std::optional<int> found = archive::LeadingCounter(highest, digits)) counter = *found + 1;
  }
  return archive::ZeroPadded(counter, digits > 0 ? digits : 1) + suffix;
}

SupplierListResponse ProposeSuppliers(request::ArchiveWork& work, const SupplierWindowRequest& request) {
  SupplierListResponse response;
  GoodsInStore store(work.transaction());
  response.data = ToList(store.SuppliersDue(request.first_day, request.last_day));
  return response;
}

SupplierListResponse SearchSuppliers(request::ArchiveWork& work, const SupplierSearchRequest& request) {
  SupplierListResponse response;
  GoodsInStore store(work.transaction());
  response.data = ToList(store.SuppliersNamed(request.text));
  return response;
}

NumberProposalResponse ProposeNoteNumber(request::ArchiveWork& work, const NumberProposalRequest& request) {
  NumberProposalResponse response;
  GoodsInStore store(work.transaction());
  const archive::NumberingLine line = LoadLine(work, store);
  const int digits = NoteNumberDigits(line);
  std::string highest;
  // A line with no digit count skips the search, so its proposal is always 1 followed by the
  // suffix.
  if (digits != 0) {
    // In this mode the highest number is taken among the notes of the line's latest note date, and
    // a line without notes has a zero date and proposes 1. Otherwise the search covers the
    // calendar year of the requested date, or of today when the request gives none.
    if (line.by_latest_date == 1) {
      const DateTime latest = store.LatestNoteDate(line.name);
      if (!latest.IsZero()) highest = store.HighestNumber(line.name, latest, latest);
    } else {
      const DateTime day = request.date.IsZero() ? work.Now().DateOnly() : request.date;
      highest = store.HighestNumber(line.name, YearStart(day), YearEnd(day));
    }
  }
  response.number = NextNoteNumber(highest, digits, line.suffix);
  return response;
}

OpenNotesResponse ProposeOpenNotes(request::ArchiveWork& work, const OpenNotesRequest& request) {
  OpenNotesResponse response;
  GoodsInStore store(work.transaction());
  const archive::NumberingLine line = LoadLine(work, store);
  const DateTime today = work.Now().DateOnly();
  // The window runs kOpenNotesDays before and after today's midnight, computed on DateTime's
  // millisecond value.
  const DateTime first{today.ms - kOpenNotesDays * kDayMs}, last{today.ms + kOpenNotesDays * kDayMs};
  for (const IncomingNote& note : store.OpenNotes(line.name, request.supplier_code, first, last))
    response.notes.push_back(ToItem(note));
  return response;
}

GoodsInResponse CheckNoteNumber(request::ArchiveWork& work, const NumberFormatRequest& request) {
  GoodsInResponse response;
  GoodsInStore store(work.transaction());
  const int digits = NoteNumberDigits(LoadLine(work, store));
  if (digits != 0) {
    // Counts the number's leading digits. With 5 digits, "00042/A" passes and "42/A" (two digits)
    // warns. A number made only of digits counts its full length.
    const size_t leading_digits = request.number.find_first_not_of("0123456789");
    const size_t count = leading_digits == std::string::npos ? request.number.size() : leading_digits;
    if (count != static_cast<size_t>(digits)) response.SetWarning(fmt::sprintf(kDigitsWarning, digits));
  }
  return response;
}

NoteResponse FindOrCreateNote(request::ArchiveWork& work, const SetNoteRequest& request) {
  NoteResponse response;
  work.archive();  // a database that does not open is reported before the request's own faults
  // The date is checked before any attempt, so a missing date never reaches the database.
  if (request.date.IsZero()) throw OperationError(kDateMissing);
  for (int attempt = 1;; ++attempt) {
    try {
      response.data = ToItem(FindOrCreateOnce(work, request));
      return response;
    } catch (const DatabaseError& failure) {
      // Only a lock conflict is retried. Any other database error, or the last conflict, ends the
      // request with kNoteSaveFailed and the database's message. An OperationError, such as a
      // missing line, is not caught and leaves at once.
      if (failure.SqlCode() != kSqlCodeConflict || attempt == kNoteAttempts)
        throw OperationError(kNoteSaveFailed + std::string(failure.what()));
      // The next attempt starts a new snapshot, which sees the note the concurrent request committed.
      work.transaction().Rollback();
      std::this_thread::sleep_for(kNoteRetryStep * attempt / 2);
    }
  }
}

namespace {

// The delivery note's label, from the note and its supplier.
ZplLabel ReadNoteLabel(request::ArchiveWork& work, const NoteLabelRequest& request) {
  GoodsInStore store(work.transaction());
  // LoadLine is called only for its check, so printing still requires a valid goods-in line for
  // the user.
  LoadLine(work, store);
  const IncomingNote note = LoadNote(store, request.note_id);
  Supplier supplier;
  // A note without a supplier code prints an empty supplier code and name; a code that names no
  // supplier fails.
  if (!note.supplier_code.empty() && !store.FindSupplier(note.supplier_code, supplier))
    throw OperationError(fmt::sprintf(kSupplierNotFound, note.supplier_code));
  return DeliveryNoteLabel(note.series_code, note.number, note.date, supplier.code, supplier.name);
}

}  // namespace

GoodsInResponse PrintNoteLabel(request::ArchiveWork& work, http::Client& print_service,
                               const NoteLabelRequest& request) {
  GoodsInResponse response;
  work.archive();  // a database that does not open is reported before the request's own faults
  const PrintPreparation print = PreparePrint(work, kDeliveryNoteTemplate);
  // The note is read after PreparePrint, so a print configuration error is reported even for an
  // unknown note id.
  const ZplLabel label = ReadNoteLabel(work, request);
  work.Release();  // the print service may take its time: it holds no attachment meanwhile
  PrintLabel(print_service, print.config, print.template_file, label, kPrintFailed);
  return response;
}

GoodsInResponse PrintPackageLabel(request::ArchiveWork& work, http::Client& print_service,
                                  const NoteLabelRequest& request) {
  GoodsInResponse response;
  work.archive();  // a database that does not open is reported before the request's own faults
  const PrintPreparation print = PreparePrint(work, kPackageTemplate);
  // The format is read through the archive's settings, not through the store's transaction.
  const PackageCodeFormat format = ReadPackageCodeFormat(work.archive());
  GoodsInStore store(work.transaction());
  // An unknown note id fails here, before any package id is taken.
  const IncomingNote note = LoadNote(store, request.note_id);
  ReceivedPackage package;
  WithMessagePrefix(kPackageSaveFailed, [&] {
    package.id = store.NextPackageId();
    package.code = format.Code(package.id);
    package.note_line = note.line;
    package.note_id = note.id;
    package.received = work.Now();
    package.operator_code = request.user_id;
    store.Insert(package);
  });
  // Printed first, committed after: a parcel or pallet exists exactly when its label went to the service.
  PrintLabel(print_service, print.config, print.template_file, PackageLabel(package.code), kPrintFailed);
  return response;
}

}  // namespace varnek::warehouse
