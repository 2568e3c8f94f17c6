#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/http/Server.h"

// The checks a request head must pass beyond what Beast's parser refuses by itself. Beast already refuses: differing
// Content-Lengths, a Content-Length that is not a number ("+35", "-1", "3 5", overflow), Transfer-Encoding after a
// chunked Content-Length or a Content-Length after chunked, a repeated Transfer-Encoding, field lines without a
// colon or with whitespace before it, NUL and control characters, bare CR, bad chunk sizes. It lets through what the
// functions below refuse.
namespace varnek::http::detail {

// The offset just past the blank line that ends the head, or npos while the head is incomplete. The search starts at
// `from`, so that a head arriving byte by byte is not scanned again from its start each time.
std::size_t FindHeadEnd(std::string_view buffered, std::size_t from);

// Faults of the raw head block: obs-fold (Beast joins folded lines silently) and too many field lines.
std::optional<Refusal> CheckHeadBlock(std::string_view head, std::size_t max_header_count);

// Faults of a parsed head: an HTTP version other than 1.0 and 1.1; a repeated Content-Length (even with equal
// values) or one that is a list; Transfer-Encoding with Content-Length or other than exactly "chunked"; a target
// longer than allowed; a Content-Encoding other than identity.
std::optional<Refusal> CheckRequestHead(const Request& head, unsigned version, std::size_t max_target_length);

// The client's request id when it is 1 to 64 letters, digits, '-', '_' or '.', so that it can go back in a header
// and into a log line as it is; otherwise (none, too long, other characters) a new random one.
std::string RequestIdOf(const std::string* offered);

}  // namespace varnek::http::detail
