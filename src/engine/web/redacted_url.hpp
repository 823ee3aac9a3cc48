#pragma once
// An address as log lines, the timeline and recordings show it: without the credentials
// ("user:pass@") and without the query and fragment ("?token=...", "#..."), which may carry
// secrets. Every address the program writes out goes through this one function.
#include <string>

namespace zem::web {

std::string RedactedUrl(const std::string& url);

}  // namespace zem::web
