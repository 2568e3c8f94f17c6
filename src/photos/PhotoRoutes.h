#pragma once
#include "host/Routes.h"
#include "settings/Environment.h"

namespace varnek::photos {

// "/BaseScan2Foto": the multipart "/UploadFile" and "/DownloadFile", "/Ricerca", "/ElencoFile", the scanner
// folder ("/ScannerEsterno/GetFileList", "/GetFile", "/DeleteFile") and the agenda settings ("/Agenda/LoadConf",
// "/SaveConf", "/GetOperatori", "/GetLinee").
void RegisterPhotoRoutes(host::ControllerRoutes& routes, const settings::Environment& environment);

}  // namespace varnek::photos
