// vesk-local: the paper commands of vesk on a local file, before it is
// published. check validates the file as read validates a downloaded paper
// and locates the first refusal by line and column; read, extract and refs
// print what vesk prints for the published paper. Nothing is read but the
// file (or standard input): no configuration, no environment, no network.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/command.h"
#include "paper/paper.h"
#include "support/result.h"
#include "support/value.h"

namespace local {

// Parses the arguments after the program name with vesk's rules for options
// (a lone "-" is a file name: standard input). Commands: check FILE, read
// FILE [--level L | --section S], extract FILE --section S [--format F],
// refs FILE. Fails with vesk's usage messages.
support::Result<command::arguments> parse(const std::vector<std::string>& args);

// The answer of check about a file's bytes, named file in the answer:
// {"valid": true, "errors": [], "warnings": [...], "file", "format",
// "sha256", "metadata"} for a paper Open accepts, else the invalid answer.
support::Map check(std::string bytes, const std::string& file);

// The answer for bytes Parse refused with refusal: {"valid": false,
// "errors": [{"message", "line", "column"}], "file", "sha256"}; line and
// column are left out when the refusal has no place in the bytes.
support::Map invalid(std::string_view bytes, const support::Error& refusal, const std::string& file);

// The warnings about a parsed paper's references: one {"message": "pinned
// digest does not match the target's name", "line", "column", "target"} for
// each paper or attachment reference whose data-sha256 does not begin with
// the six digits its target's name carries.
support::List warnings(std::string_view bytes, const paper::Document& document);

// The whole program: parses the arguments, prints help or the version, else
// reads the file and prints one JSON object. Returns the exit status: 2 for
// a refused command line (its message and "Use vesk-local --help for usage."
// on stderr), 1 for an error object, a failed output or "valid": false, else
// 0.
int Run(const std::vector<std::string>& args, command::Stream& stdoutStream, command::Stream& stderrStream);

}  // namespace local
