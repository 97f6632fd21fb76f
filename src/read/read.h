// Reading a validated paper: reading levels and single sections as Markdown,
// sections as plain text or HTML.
#pragma once

#include <string>
#include <string_view>

#include "paper/paper.h"
#include "support/result.h"
#include "support/value.h"

// The package namespace sits inside vesk: a namespace named read at global
// scope collides with POSIX read(), which the standard headers declare.
namespace vesk::read {

// Renders a reading level, or one named section, of a document that Parse
// accepted. level is "overview" (also when empty), "conclusion", "argument",
// "audit" or "full"; a non-empty section replaces the level's list of
// sections by that one section. Returns the map {"format": "markdown",
// "level": the level's name, "metadata": the document's metadata,
// "sections": a list of {"section", "content"} in paper order}. All sections
// share one work budget. Fails with "paper is required" (no document),
// "unknown reading level", "unknown paper section", "missing paper section"
// (the document lacks the section's element) or "paper section too large to
// render" (the work budget ran out).
support::Result<support::Map> Read(const paper::Document* document,
                                   std::string_view level,
                                   std::string_view section);

// The reading levels Read takes, from the shortest.
inline constexpr std::array<std::string_view, 5> levelNames = {"overview", "conclusion", "argument",
                                                               "audit", "full"};
// The formats Extract takes.
inline constexpr std::array<std::string_view, 2> extractFormats = {"text", "html"};

// One section as a value: format "text" (also when empty) gives its plain
// text, except that "keywords" gives the metadata's keyword list (null when
// the paper has none); format "html" gives the section's HTML. Fails with
// "unknown paper section" (no document, or a name not of the six),
// "missing paper section" or "unknown extraction format". Exported for the
// tests and the fuzz harness, which hold the form below to this one.
support::Result<support::Value> Extract(const paper::Document* document,
                                        std::string_view section,
                                        std::string_view format);

// Extract from a document the caller no longer needs: the same answers and
// failures, with the section's text or HTML moved out of the document
// instead of copied (a limit-size section is tens of megabytes).
support::Result<support::Value> Extract(paper::Document&& document,
                                        std::string_view section,
                                        std::string_view format);

}  // namespace vesk::read
