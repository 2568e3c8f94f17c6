#pragma once
#include <httplib.h>

#include <cstddef>
#include <exception>
#include <string>

namespace varnek::host {

// The name the server announces (Server header, text and HTML error pages).
inline constexpr const char* kServerName = "VarnekSrv";

// Kind names of the failures the host reports itself.
inline constexpr const char* kClassNotFound = "ENotFound";
inline constexpr const char* kClassServerBusy = "EServerBusy";

// The error object, full form (a failure after a route was chosen): statuscode, reasonstring "error", message,
// classname, detailedmessage, apperrorcode 0, items [] and data null. The status line carries the standard
// reason phrase of the status: the HTTP library writes no other.
void RenderErrorObject(httplib::Response& response, int status, const std::string& message,
                       const std::string& class_name, const std::string& detail = {});

// The short form (no route chosen), as JSON when Accept begins with application/json, as an HTML page when it
// begins with text/html, otherwise as two lines of text: the server's name, then "HTTP <status>: <message>".
// The message is "[<classname>] <text>".
void RenderShortError(httplib::Response& response, int status, const std::string& text, const std::string& class_name,
                      const std::string* accept);

// "Request size exceeded the max allowed size [102400 KiB] (1)": stage 1 from the declared length, stage 2 from
// the body actually read.
std::string RequestTooLargeText(size_t limit_bytes, int stage);

// The kind name of a failure: ClassName() for the server's own failures, the C++ type name otherwise.
std::string ClassNameOf(const std::exception& error);

}  // namespace varnek::host
