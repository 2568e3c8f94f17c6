/*
 * Maps VARNEKCONTROL rows onto TVarnekControlData and looks up one row by situation and button
 * code. LoadFrom reads each column through helpers that give a default when a column is absent.
 * TVarnekControlAccess prepares its statement on the first Find and binds new values to it on
 * every later call. It works on the connection and transaction its owner passes in, which must
 * outlive it.
 */
#include "user/VarnekControl.h"

#include "db/Row.h"
#include "db/Statement.h"

namespace varnek {

namespace {
// A column the row lacks reads as an empty string.
std::string TextOf(const Row& row, const char* column) { return row.Has(column) ? row.AsString(column) : std::string(); }
// A column the row lacks reads as 0; the integer value is narrowed to int.
int IntOf(const Row& row, const char* column) { return row.Has(column) ? static_cast<int>(row.AsInteger(column)) : 0; }
}  // namespace

// Every field is assigned, so an object reused for several rows keeps nothing from the earlier
// one.
void TVarnekControlData::LoadFrom(const Row& row) {
  CodiceSituazione = IntOf(row, "CODICESITUAZIONE");
  ControlloCodice = TextOf(row, "CONTROLLOCODICE");
  ControlloAttivi = IntOf(row, "CONTROLLOATTIVI");
  ControlloEtichetta = TextOf(row, "CONTROLLOETICHETTA");
  ControlloTipoFunzione = TextOf(row, "CONTROLLOTIPOFUNZIONE");
  ImagePath = TextOf(row, "IMAGEPATH");
  FillQimItemPhoto = IntOf(row, "FILLQIMITEMPHOTO");
  RegolaInstradamentoFoto = IntOf(row, "REGOLAINSTRADAMENTOFOTO");
  RegolaQimData = IntOf(row, "REGOLAQIMDATA");
  TabellaRicerca = TextOf(row, "TABELLARICERCA");
  CampoRicerca = TextOf(row, "CAMPORICERCA");
  CampoRitorno = TextOf(row, "CAMPORITORNO");
  PrefissoRitorno = TextOf(row, "PREFISSORITORNO");
  Viewer = IntOf(row, "VIEWER");
  TransfPexa = IntOf(row, "TRANSFPEXA");
  AlbumPexaDef = IntOf(row, "ALBUMPEXADEF");
  AbilitaScannerEsterno = IntOf(row, "ABILITASCANNERESTERNO");
  QimDataTabella2 = TextOf(row, "QIMDATATABELLA2");
  QimDataCampo2 = TextOf(row, "QIMDATACAMPO2");
  QimDataTabella3 = TextOf(row, "QIMDATATABELLA3");
  QimDataCampo3 = TextOf(row, "QIMDATACAMPO3");
  Album_Modello = IntOf(row, "ALBUM_MODELLO");
  ButtonColor = TextOf(row, "BUTTONCOLOR");
  CriterioNomeAlbum = IntOf(row, "CRITERIONOMEALBUM");
}

TVarnekControlAccess::TVarnekControlAccess(Database& database, Transaction& transaction)
    : FDatabase(database), FTransaction(transaction) {}

TVarnekControlAccess::~TVarnekControlAccess() = default;

bool TVarnekControlAccess::Find(int codiceSituazione, const std::string& controlloCodice, TVarnekControlData& to) {
  // Prepared once per access object; later calls reuse the prepared statement with new parameters.
  if (!FFind)
    FFind = std::make_unique<Statement>(FDatabase, FTransaction,
                                        "SELECT\n  *\nFROM\n  VARNEKCONTROL\nWHERE\n"
                                        "  CODICESITUAZIONE=:CODICESITUAZIONE\n  AND\n"
                                        "  CONTROLLOCODICE=:CONTROLLOCODICE");
  FFind->Bind("CODICESITUAZIONE", codiceSituazione).Bind("CONTROLLOCODICE", controlloCodice);
  // Only the first row is read, and on false the target is left untouched.
  if (!FFind->ExecuteAndFetchFirst()) return false;
  to.LoadFrom(FFind->Current());
  return true;
}

}  // namespace varnek
