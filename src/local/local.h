// vesk-local: the paper commands of vesk on a local file, before it is
// published. check validates the file as read validates a downloaded paper
// and locates the first refusal by line and column; read, extract and refs
// print what vesk prints for the published paper. Nothing is read but the
// file (or standard input): no configuration, no environment, no network.
#pragma once

#include <string>
#include <string_view>

#include "frame/frame.h"
#include "paper/paper.h"
#include "support/result.h"
#include "support/value.h"

namespace local {

// vesk-local for frame::Main and frame::Run. Its command line: check FILE,
// and the paper answers' commands read, extract and refs on FILE (a lone "-"
// is a file name: standard input), with the frame's usage messages. A parsed
// command reads the file and prints one JSON object: check's answer, the
// invalid answer for a paper Parse refuses, or what vesk prints for the
// published paper ("valid", "errors", "file" and the answer's keys); a file
// that cannot be read, or an answer that fails, is an error object.
extern const frame::Program program;

// The answer of check about a file's bytes, named file in the answer:
// {"valid": true, "errors": [], "warnings": [...], "file", "format",
// "sha256", "metadata"} for a paper Parse accepts, else the invalid answer.
support::Map check(std::string_view bytes, const std::string& file);

// The answer for bytes Parse refused with refusal: {"valid": false,
// "errors": [{"message", "line", "column"}], "file", "sha256"}; line and
// column are left out when the refusal has no place in the bytes.
support::Map invalid(std::string_view bytes, const support::Error& refusal, const std::string& file);

// The warnings about a parsed paper's references: one {"message": "pinned
// digest does not match the target's name", "line", "column", "target"} for
// each paper or attachment reference whose data-sha256 does not begin with
// the six digits its target's name carries.
support::List warnings(std::string_view bytes, const paper::Document& document);

}  // namespace local
