// vesk-local: the paper commands of vesk on a local file, before it is
// published. check answers every problem of each paper it is given, with
// its line, column, rule and hint (paper::Check decides, report.h prints);
// read, extract and refs
// print what vesk prints for the published paper. Nothing is read but the
// file (or standard input): no configuration, no environment, no network.
#pragma once

#include <string>
#include <string_view>

#include "frame/frame.h"
#include "support/result.h"
#include "support/value.h"

namespace local {

// vesk-local for frame::Main and frame::Run. Its command line: check FILE...
// [--format json|text] [--max-errors N] [--strict], and the paper answers'
// commands read, extract and refs on one FILE (a lone "-" is a file name:
// standard input), with the frame's usage messages. check answers each
// file's verdict (report.h): one file's object, or {"valid": every file
// valid, "files": [one object per file]} for several files or a directory,
// where a file that cannot be read is {"file", "error"}; --format text
// prints the verdicts as lines instead. read, extract and refs print check's
// answer for a paper Parse refuses, else what vesk prints for the published
// paper ("valid", "errors", "file" and the answer's keys); a file that cannot
// be read, or an answer that fails, is an error object.
extern const frame::Program program;

// check's answer about a file's bytes, named file in the answer (report.h's
// fileAnswer of paper::Check with its default options).
support::Map check(std::string_view bytes, const std::string& file);

}  // namespace local
