#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "db/Record.h"
#include "db/Statement.h"

namespace varnek {

class Database;
class Transaction;
class Row;

// Job-file export and import events of the machine-software integration, stored in VARNEKLOGLIGHT as texts.
enum class TTipoOperazione { toExportLavoro, toImportLavoro };
// Outcome of a light-log event (the light log's own status; the scan log's is TStatus).
enum class TStatusLight { sErrore, sAccettato };

std::string_view ToText(TTipoOperazione value);
std::string_view ToText(TStatusLight value);
// Exact comparison; anything unknown reads as toExportLavoro / sErrore.
TTipoOperazione TipoOperazioneFromText(std::string_view text);
TStatusLight StatusLightFromText(std::string_view text);

// One row of VARNEKLOGLIGHT. A new record has every field zero or empty.
struct TVarnekLogLightData {
  int32_t Id = 0;
  TDateTime DataOra;
  TTextField<128> Certificato;
  int32_t UserAutenticaz = 0;
  TTextField<64> DatoInput;
  TTextField<64> TipoOperazione;  // a TTipoOperazione text
  TTextField<64> Status;          // a TStatusLight text
  TTextField<128> Messaggio;
  TTextField<128> FileOriginePercorso;
  TTextField<128> FileOrigineNome;
  TTextField<128> FileDestinazionePercorso;
  TTextField<128> FileDestinazioneNome;
  int32_t NrMacchina = 0;

  TTipoOperazione GetTipoOperazione() const { return TipoOperazioneFromText(TipoOperazione.Str()); }
  void SetTipoOperazione(TTipoOperazione value) { TipoOperazione = ToText(value); }
  TStatusLight GetStatus() const { return StatusLightFromText(Status.Str()); }
  void SetStatus(TStatusLight value) { Status = ToText(value); }
  // Folder (with a path delimiter added when it lacks one) followed by the file name.
  std::string GetFileOrigine() const;
  std::string GetFileDestinazione() const;
  bool operator==(const TVarnekLogLightData&) const = default;
};

using TVarnekLogLightList = std::vector<std::unique_ptr<TVarnekLogLightData>>;

// Fills a record from a VARNEKLOGLIGHT row (NULL reads as 0 or empty; texts cut to their widths).
void LeggiVarnekLogLight(const Row& row, TVarnekLogLightData& record);

// VARNEKLOGLIGHT on a connection and transaction of the caller; it never starts, commits or rolls back.
class TVarnekLogLightDataAccess {
 public:
  TVarnekLogLightDataAccess(Database& database, Transaction& transaction);
  TVarnekLogLightDataAccess(const TVarnekLogLightDataAccess&) = delete;
  TVarnekLogLightDataAccess& operator=(const TVarnekLogLightDataAccess&) = delete;

  // Writes the record by its key; a record with Id 0 first takes a new id, which it keeps.
  void Insert(TVarnekLogLightData& record);
  bool Load(int id, TVarnekLogLightData& record);
  // Events of a text (and machine) of the given kind and status, oldest first, appended to the list.
  bool Load(const std::string& datoInput, TTipoOperazione tipo, TStatusLight status, TVarnekLogLightList& list);
  bool Load(const std::string& datoInput, int nrMacchina, TTipoOperazione tipo, TStatusLight status,
            TVarnekLogLightList& list);

 private:
  bool AppendRows(Statement& statement, TVarnekLogLightList& list);

  Statement FInsert, FGenId, FLoadId, FLoadDato, FLoadDatoMacchina;
};

}  // namespace varnek
