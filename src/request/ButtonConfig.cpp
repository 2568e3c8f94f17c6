#include "request/ButtonConfig.h"

#include "db/Row.h"
#include "db/Statement.h"

namespace varnek::request {

namespace {
std::string TextOf(const db::Row& row, const char* column) { return row.Has(column) ? row.AsString(column) : std::string(); }
int IntOf(const db::Row& row, const char* column) { return row.Has(column) ? static_cast<int>(row.AsInteger(column)) : 0; }
}  // namespace

void ButtonConfig::LoadFrom(const db::Row& row) {
  situation_code = IntOf(row, "CODICESITUAZIONE");
  button_code = TextOf(row, "CONTROLLOCODICE");
  active = IntOf(row, "CONTROLLOATTIVI");
  label = TextOf(row, "CONTROLLOETICHETTA");
  function_type = TextOf(row, "CONTROLLOTIPOFUNZIONE");
  image_path = TextOf(row, "IMAGEPATH");
  fill_item_photo = IntOf(row, "FILLQIMITEMPHOTO");
  photo_routing_rule = IntOf(row, "REGOLAINSTRADAMENTOFOTO");
  data_rule = IntOf(row, "REGOLAQIMDATA");
  lookup_table = TextOf(row, "TABELLARICERCA");
  lookup_field = TextOf(row, "CAMPORICERCA");
  result_field = TextOf(row, "CAMPORITORNO");
  result_prefix = TextOf(row, "PREFISSORITORNO");
  viewer = IntOf(row, "VIEWER");
  album_transfer = IntOf(row, "TRANSFPEXA");
  default_album = IntOf(row, "ALBUMPEXADEF");
  external_scanner = IntOf(row, "ABILITASCANNERESTERNO");
  data_table2 = TextOf(row, "QIMDATATABELLA2");
  data_field2 = TextOf(row, "QIMDATACAMPO2");
  data_table3 = TextOf(row, "QIMDATATABELLA3");
  data_field3 = TextOf(row, "QIMDATACAMPO3");
  album_template = IntOf(row, "ALBUM_MODELLO");
  button_color = TextOf(row, "BUTTONCOLOR");
  album_naming = IntOf(row, "CRITERIONOMEALBUM");
}

ButtonConfigTable::ButtonConfigTable(db::Transaction& transaction) : transaction_(transaction) {}

ButtonConfigTable::~ButtonConfigTable() = default;

bool ButtonConfigTable::Find(int situation_code, const std::string& button_code, ButtonConfig& to) {
  if (!find_)
    find_ = std::make_unique<db::Statement>(transaction_,
                                        "SELECT\n  *\nFROM\n  VARNEKCONTROL\nWHERE\n"
                                        "  CODICESITUAZIONE=:CODICESITUAZIONE\n  AND\n"
                                        "  CONTROLLOCODICE=:CONTROLLOCODICE");
  find_->Bind("CODICESITUAZIONE", situation_code).Bind("CONTROLLOCODICE", button_code);
  if (!find_->ExecuteAndFetchFirst()) return false;
  to.LoadFrom(find_->Current());
  return true;
}

}  // namespace varnek::request
