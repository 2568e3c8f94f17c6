#pragma once
// Screen texts of the app in the user's languages (LINGUECOMPONENT of the user database).
#include <string>
#include <vector>

#include "common/Request.h"

namespace varnek {

struct TLingueComponentInfo {
  std::string ComponentName;
  int CodiceLingua = 0;
  std::string Testo;

  template <class V>
  void fields(V& v) {
    v("ComponentName", ComponentName);
    v("CodiceLingua", CodiceLingua);
    v("Testo", Testo);
  }
};

// The texts and the user's two languages; no status: failures reach the client as HTTP errors.
struct TLingueComponentResponse {
  std::vector<TLingueComponentInfo> Lingue;
  int Lingua1 = 0;
  int Lingua2 = 0;

  template <class V>
  void fields(V& v) {
    v("Lingue", Lingue);
    v("Lingua1", Lingua1);
    v("Lingua2", Lingua2);
  }
};

// Reads the user's LINGUA1 and LINGUA2 (optional columns; null or absent reads as 0) and, when at least one
// was set, every text of the request's project and situation in every language. A missing parameter file or
// an unreachable user database fails.
class TKVBLingueSrv {
 public:
  void Leggi(const TLingueRequest& request, TLingueComponentResponse& response);
};

}  // namespace varnek
