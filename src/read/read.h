// Reading a validated paper: levels and sections as Markdown, sections as
// text or HTML.
#pragma once

#include <string>
#include <string_view>

#include "paper/paper.h"
#include "support/result.h"
#include "support/value.h"

// The package namespace sits inside vesk: a namespace named read at global
// scope collides with POSIX read(), which the standard headers declare.
namespace vesk::read {

support::Result<support::Map> Read(const paper::Document* document,
                                   std::string_view level,
                                   std::string_view section);
support::Result<support::Value> Extract(const paper::Document* document,
                                        std::string_view section,
                                        std::string_view format);

// The finished Markdown of a node's children; empty when rendering them would
// pass the work budget of one Read (see markdown.h).
std::string markdownChildren(const paper::Node* node);

}  // namespace vesk::read
