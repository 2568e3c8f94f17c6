#pragma once
#include <cstddef>
#include <string>

#include "host/Answer.h"

namespace varnek::host {

// The name the server announces (Server header, text and HTML error pages).
inline constexpr const char* kServerName = "VarnekSrv";

// Kind names of the failures the host reports itself.
inline constexpr const char* kClassNotFound = "ENotFound";
inline constexpr const char* kClassServerBusy = "EServerBusy";

// The error object, full form (a failure after a route was chosen): statuscode, reasonstring "error", message,
// classname, detailedmessage, apperrorcode 0, items [] and data null. The reason phrase is the message followed
// by " [", the kind name and "]".
Answer ErrorObjectAnswer(int status, const std::string& message, const std::string& class_name,
                         const std::string& detail = {});

// The short form (no route chosen), as JSON when Accept begins with application/json, as an HTML page when it
// begins with text/html, otherwise as two lines of text: the server's name, then "HTTP <status>: <message>".
// The message is "[<classname>] <text>", and it is the reason phrase too.
Answer ShortErrorAnswer(int status, const std::string& text, const std::string& class_name, const std::string* accept);

// "Request size exceeded the max allowed size [102400 KiB] (1)": stage 1 from the declared length, stage 2 from
// the body actually read.
std::string RequestTooLargeText(size_t limit_bytes, int stage);

}  // namespace varnek::host
