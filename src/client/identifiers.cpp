// Validators of the identifiers a user types: published paper filenames and
// publication session IDs.
#include <algorithm>
#include <string_view>

#include "client/client.h"
#include "support/service.h"
#include "support/text.h"

namespace client {

Result<std::string> PaperName(std::string_view text) {
  constexpr std::string_view prefix = support::publishedPrefix;
  if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
  if (!support::isPaperFilename(text))
    return support::fail("specify a published paper filename or /vesk/filename");
  return std::string(text);
}

Result<std::string> PublicationID(std::string_view text) {
  bool ok = !text.empty() && text.size() <= 128 && std::all_of(text.begin(), text.end(), support::isUrlSafe);
  if (!ok) return support::fail("invalid publication session ID");
  return std::string(text);
}

}  // namespace client
