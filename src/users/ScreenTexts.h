#pragma once
// Screen texts of the app in the user's languages (LINGUECOMPONENT of the user database).
#include <string>
#include <vector>

#include "common/Request.h"
#include "request/ArchiveWork.h"

namespace varnek::users {

struct ScreenText {
  std::string component;
  int language = 0;
  std::string text;

  template <class V>
  void Fields(V& v) {
    v("ComponentName", component);
    v("CodiceLingua", language);
    v("Testo", text);
  }
};

// The texts and the user's two languages; no status: failures reach the client as HTTP errors.
struct ScreenTextsResponse {
  std::vector<ScreenText> texts;
  int language1 = 0;
  int language2 = 0;

  template <class V>
  void Fields(V& v) {
    v("Lingue", texts);
    v("Lingua1", language1);
    v("Lingua2", language2);
  }
};

// Reads the user's LINGUA1 and LINGUA2 (optional columns; null or absent reads as 0) and, when at least one
// was set, every text of the request's project and situation in every language. A missing parameter file or
// an unreachable user database fails.
ScreenTextsResponse ReadScreenTexts(request::ArchiveWork& work, const ScreenTextsRequest& request);

}  // namespace varnek::users
