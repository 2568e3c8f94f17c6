#pragma once
// The customers (CLIENTI) and suppliers (FORNITO) of the management system: registries of the same shape, read
// only, by several families.
#include <string>
#include <string_view>

#include "db/Record.h"

namespace varnek::archive {

inline constexpr const char* kCustomerTable = "CLIENTI";
inline constexpr const char* kSupplierTable = "FORNITO";

// A customer or a supplier, with the columns the families read of either registry.
struct PartyRow {
  std::string code;
  std::string name;

  template <class V>
  void Columns(V& v) {
    v("CODICE", code);
    v("RAGSOC", name);
  }
};

// The query of one party by its code (:CODICE); `table` is one of the registries above, never outside input.
inline std::string PartyByCodeSql(std::string_view table) {
  return "SELECT " + db::SelectList(db::ColumnNamesOf<PartyRow>()) + " FROM " + std::string(table) +
         " WHERE CODICE=:CODICE";
}

}  // namespace varnek::archive
