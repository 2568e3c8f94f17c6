#pragma once
#include <string>

namespace varnek {

// A notice meant for the operator at the console: written to the log and to standard output.
void OperatorNotice(const std::string& text);

}  // namespace varnek
