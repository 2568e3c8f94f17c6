#pragma once
#include "host/Routes.h"
#include "photos/Upload.h"
#include "settings/Environment.h"

namespace varnek::photos {

// "/BaseScan2Foto": the multipart "/UploadFile" and "/DownloadFile", "/Ricerca", "/ElencoFile" and the scanner
// folder ("/ScannerEsterno/GetFileList", "/GetFile", "/DeleteFile"). An upload runs `register_in_agenda` for
// photos the agenda may record.
void RegisterPhotoRoutes(host::ControllerRoutes& controller, const settings::Environment& environment,
                         PhotoInAgenda register_in_agenda);

}  // namespace varnek::photos
