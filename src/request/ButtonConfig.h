#pragma once
#include <memory>
#include <string>

#include "request/DataRule.h"

namespace varnek::db {
class Database;
class Statement;
class Transaction;
}  // namespace varnek::db

namespace varnek::request {

// One row of VARNEKCONTROL: the configuration of one button in one situation.
struct ButtonConfig {
  int situation_code = 0;
  std::string button_code;
  int active = 0;
  std::string label;
  std::string function_type;
  std::string image_path;
  int fill_item_photo = 0;
  int photo_routing_rule = 0;
  int data_rule = 0;
  std::string lookup_table;
  std::string lookup_field;
  std::string result_field;
  std::string result_prefix;
  int viewer = 0;
  int album_transfer = 0;
  int default_album = 0;
  int external_scanner = 0;
  std::string data_table2;
  std::string data_field2;
  std::string data_table3;
  std::string data_field3;
  int album_template = 0;
  std::string button_color;
  int album_naming = 0;

  bool FillsItemPhoto() const { return fill_item_photo == 1; }
  bool TransfersToAlbum() const { return album_transfer == 1; }
  bool ExternalScannerEnabled() const { return external_scanner == 1; }
  DataRule Rule() const { return DataRuleFromStored(data_rule); }

  // Older archives lack BUTTONCOLOR; a missing column reads as empty.
  template <class V>
  void Columns(V& v) {
    v("CODICESITUAZIONE", situation_code);
    v("CONTROLLOCODICE", button_code);
    v("CONTROLLOATTIVI", active);
    v("CONTROLLOETICHETTA", label);
    v("CONTROLLOTIPOFUNZIONE", function_type);
    v("IMAGEPATH", image_path);
    v("FILLQIMITEMPHOTO", fill_item_photo);
    v("REGOLAINSTRADAMENTOFOTO", photo_routing_rule);
    v("REGOLAQIMDATA", data_rule);
    v("TABELLARICERCA", lookup_table);
    v("CAMPORICERCA", lookup_field);
    v("CAMPORITORNO", result_field);
    v("PREFISSORITORNO", result_prefix);
    v("VIEWER", viewer);
    v("TRANSFPEXA", album_transfer);
    v("ALBUMPEXADEF", default_album);
    v("ABILITASCANNERESTERNO", external_scanner);
    v("QIMDATATABELLA2", data_table2);
    v("QIMDATACAMPO2", data_field2);
    v("QIMDATATABELLA3", data_table3);
    v("QIMDATACAMPO3", data_field3);
    v("ALBUM_MODELLO", album_template);
    v("BUTTONCOLOR", button_color);
    v("CRITERIONOMEALBUM", album_naming);
  }
};

// A lookup definition of a button: complete when table, key column and result column are all given.
struct LookupDefinition {
  std::string lookup_table;
  std::string lookup_field;
  std::string result_field;
  std::string result_prefix;
  bool IsComplete() const { return !lookup_table.empty() && !lookup_field.empty() && !result_field.empty(); }
};

// Reads control rows over the owner's connection and transaction; the statement is prepared on first use.
class ButtonConfigTable {
 public:
  explicit ButtonConfigTable(db::Transaction& transaction);
  ~ButtonConfigTable();

  bool Find(int situation_code, const std::string& button_code, ButtonConfig& to);

 private:
  db::Transaction& transaction_;
  std::unique_ptr<db::Statement> find_;
};

}  // namespace varnek::request
