#pragma once
#include <memory>
#include <string>

#include "production/RegolaQimData.h"

namespace varnek {

class Database;
class Transaction;
class Statement;
class Row;

// One row of VARNEKCONTROL: the configuration of one button in one situation.
struct TVarnekControlData {
  int CodiceSituazione = 0;
  std::string ControlloCodice;
  int ControlloAttivi = 0;
  std::string ControlloEtichetta;
  std::string ControlloTipoFunzione;
  std::string ImagePath;
  int FillQimItemPhoto = 0;
  int RegolaInstradamentoFoto = 0;
  int RegolaQimData = 0;
  std::string TabellaRicerca;
  std::string CampoRicerca;
  std::string CampoRitorno;
  std::string PrefissoRitorno;
  int Viewer = 0;
  int TransfPexa = 0;
  int AlbumPexaDef = 0;
  int AbilitaScannerEsterno = 0;
  std::string QimDataTabella2;
  std::string QimDataCampo2;
  std::string QimDataTabella3;
  std::string QimDataCampo3;
  int Album_Modello = 0;
  std::string ButtonColor;
  int CriterioNomeAlbum = 0;

  bool GetFillQimItemPhoto() const { return FillQimItemPhoto == 1; }
  bool GetTransfPexa() const { return TransfPexa == 1; }
  bool GetAbilitaScannerEsterno() const { return AbilitaScannerEsterno == 1; }
  TRegolaQimData GetRegolaQimData() const { return RegolaQimDataFromStored(RegolaQimData); }

  // Fills every field from a row of the table; columns a database lacks (BUTTONCOLOR is optional) read as empty.
  void LoadFrom(const Row& row);
};

// A lookup definition of a button: complete when table, key column and result column are all given.
struct TDatiRicerca {
  std::string TabellaRicerca;
  std::string CampoRicerca;
  std::string CampoRitorno;
  std::string PrefissoRitorno;
  bool IsCompilato() const { return !TabellaRicerca.empty() && !CampoRicerca.empty() && !CampoRitorno.empty(); }
};

// Reads control rows over the owner's connection and transaction; the statement is prepared on first use.
class TVarnekControlAccess {
 public:
  TVarnekControlAccess(Database& database, Transaction& transaction);
  ~TVarnekControlAccess();

  bool Find(int codiceSituazione, const std::string& controlloCodice, TVarnekControlData& to);

 private:
  Database& FDatabase;
  Transaction& FTransaction;
  std::unique_ptr<Statement> FFind;
};

}  // namespace varnek
