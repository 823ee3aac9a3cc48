/*
 * Works on a copy of the URL, cut at the first ? or #, and counts an @ only ahead of the path's
 * first slash.
 */
#include "engine/web/redacted_url.hpp"

namespace zem::web {

std::string RedactedUrl(const std::string& url) {
  std::string out = url.substr(0, url.find_first_of("?#"));
  const std::size_t scheme = out.find("://");
  const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t at = out.find('@', hostStart);
  if (at != std::string::npos && out.find('/', hostStart) > at) out.erase(hostStart, at + 1 - hostStart);
  return out;
}

}  // namespace zem::web
