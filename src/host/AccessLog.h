#pragma once
#include <string>

#include "host/http/Server.h"

namespace varnek::host {

// One line of the access log: "client=<address> method=<method> path=<path> status=<status> ms=<duration>
// bytes=<sent> id=<request id>". The path is the target without its query (where secrets travel), cut to a sane
// length and kept to one line; no header or body is written. "-" stands for what a head that could not be read
// lacks.
std::string AccessLine(const http::Served& served);

}  // namespace varnek::host
