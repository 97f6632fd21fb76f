// The compatibility mode a doctype selects, decided from the doctype token's
// source text as the HTML standard's initial insertion mode does. Private to
// the HTML adapter.
#pragma once

#include <optional>
#include <string_view>

#include "html/html.h"

namespace html {

// The mode selected by the doctype token whose source text (from "<!DOCTYPE"
// to its ">", or to the end of the input) is source; none when source is not
// such a token.
std::optional<Mode> doctypeMode(std::string_view source);

}  // namespace html
