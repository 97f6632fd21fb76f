#include "local/local.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "local/author.h"
#include "local/lsp.h"
#include "local/report.h"
#include "support/files.h"
#include "support/integer.h"

namespace local {
namespace {

using frame::arguments;
using support::List;
using support::Map;
using support::Value;

constexpr std::string_view helpText =
    "vesk-local - check and read a paper file before publishing it\n"
    "\n"
    "Usage: vesk-local COMMAND FILE [OPTIONS]\n"
    "\n"
    "  check FILE...                [--format json|text] [--max-errors N] [--strict]\n"
    "  read FILE                    [--level overview|conclusion|argument|audit|full | --section SECTION]\n"
    "  extract FILE                 --section SECTION [--format text|html]\n"
    "  refs FILE\n"
    "  new --output OUT             [--type paper|textbook|newsletter] [--cadence daily|weekly] [--title TEXT]\n"
    "  pin PAPER --answers ANSWERS  [--answers ANSWERS ...] --output OUT\n"
    "  lsp                          Serve a language server to an editor on stdin and stdout\n"
    "\n"
    "SECTION: keywords, title, abstract, conclusion, argument, audit\n"
    "FILE: a paper HTML file, or - for standard input; check also takes\n"
    "a directory and checks every *.html file in it and below.\n"
    "\n"
    "Global: --help (-h), --version\n"
    "check lists every problem of a paper at once, each with its line, column,\n"
    "rule and hint; --format text prints FILE:LINE:COLUMN: error: MESSAGE [RULE]\n"
    "lines instead of JSON. --max-errors bounds each paper's list (default 100).\n"
    "check warns of pinned digests that cannot match their target's name;\n"
    "--strict makes a warning fail the exit status too.\n"
    "new writes a skeleton paper that passes check to OUT, a new file (- for\n"
    "standard output); a newsletter needs --cadence. pin fills in the links of\n"
    "PAPER to local files and published papers with the names and digests that\n"
    "ANSWERS, saved answers of vesk (upload, refs, publish, list, search), give,\n"
    "and writes OUT (which may be PAPER) only when every link was resolved.\n"
    "-o is --output; - as PAPER or ANSWERS is standard input.\n"
    "Commands return JSON. Nothing but FILE is read: no configuration, no network.\n";

// The most errors --max-errors may ask for.
constexpr std::int64_t mostErrors = 1000000;

bool badMaxErrors(const arguments& args) {
  if (!args.has("--max-errors")) return false;
  const std::optional<std::int64_t> count = support::parseInteger(args.get("--max-errors"));
  return !count || *count < 1 || *count > mostErrors;
}

constexpr frame::Rule maxErrorsRule{badMaxErrors, "--max-errors takes a number from 1 to 1000000"};

// check's output forms.
constexpr std::array<std::string_view, 2> checkFormats = {"json", "text"};

// Every option; the closed sets are checked in this order. --format has a
// set of values for extract and another for check.
constexpr frame::Option options[] = {
    frame::levelOption,
    frame::sectionOption,
    {.name = frame::formatOption.name, .choices = frame::formatOption.choices, .command = "extract"},
    {.name = "--format", .choices = checkFormats, .command = "check"},
    {.name = "--max-errors"},
    {.name = "--strict", .use = frame::Use::Flag},
    {.name = "--type", .choices = paper::paperTypes},
    {.name = "--cadence", .choices = paper::cadenceNames},
    {.name = "--title"},
    {.name = "--output", .shortName = "-o"},
    {.name = "--answers", .use = frame::Use::Many},
};

// The commands: check on one or more files, the others on one.
constexpr frame::Command commands[] = {
    {"check", {"--format", "--max-errors", "--strict"}, 1, &maxErrorsRule, frame::Arity::AtLeast},
    frame::readCommand,
    frame::extractCommand,
    frame::refsCommand,
    {"new", {"--type", "--cadence", "--title", "--output"}, 0, &newRule},
    {"pin", {"--answers", "--output"}, 1, &pinRule},
    {"lsp", {}, 0},
};

const frame::Command* commandSyntax(std::string_view name) { return frame::findCommand<frame::Command>(commands, name); }

support::Result<std::string> fileBytes(const std::string& file) {
  if (file == "-") return support::StandardInputBytes();
  return support::LocalBytes(file, support::FileUse::Paper);
}

// read, extract or refs on its file.
support::Result<Value> answer(const arguments& arguments) {
  const std::string& file = arguments.positionals.front();
  auto bytes = fileBytes(file);
  if (!bytes) return std::move(bytes).takeError();

  // The bytes become the document's storage once the paper is accepted; a
  // refused paper keeps them for check's answer. Only extract answers with
  // the sections' own strings.
  const bool extract = arguments.command == "extract";
  auto document = paper::Open(*bytes, extract ? paper::Sections::Built : paper::Sections::Tree);
  if (!document) return Value(check(*bytes, file));
  Map result;
  result["valid"] = true;
  result["errors"] = List();
  result["file"] = file;
  support::Status answered;
  if (arguments.command == "read") {
    answered = frame::readAnswer(*document, arguments, result);
  } else if (extract) {
    answered = frame::extractAnswer(std::move(*document), arguments, result);
  } else {
    frame::referencesAnswer(*document, file, result);
  }
  if (!answered) return std::move(answered).takeError();
  return Value(std::move(result));
}

// One file check is to read: a path, or a directory or file that failed
// before it was read.
struct Input {
  std::string file;
  std::optional<std::string> failure;
};

// The files named on check's command line, each directory replaced by its
// *.html files; several tells whether the answer is about several files
// (more than one argument, or a directory).
std::vector<Input> inputsOf(const arguments& args, bool& several) {
  std::vector<Input> inputs;
  several = args.positionals.size() > 1;
  for (const std::string& file : args.positionals) {
    if (file == "-" || !support::IsDirectory(file)) {
      inputs.push_back({file, std::nullopt});
      continue;
    }
    several = true;
    auto listed = support::FilesUnder(file, ".html");
    if (!listed) {
      inputs.push_back({file, listed.error()});
      continue;
    }
    for (std::string& path : *listed) inputs.push_back({std::move(path), std::nullopt});
  }
  return inputs;
}

// check FILE...: each file's verdict as JSON (one object, or {"valid",
// "files"} for several) or as text lines written as each file is checked.
support::Result<frame::Answer> checkFiles(const arguments& args, frame::Stream& out) {
  const bool text = args.get("--format") == "text";
  const bool strict = args.has("--strict");
  paper::CheckOptions checkOptions;
  if (args.has("--max-errors")) {
    checkOptions.maxErrors = static_cast<std::size_t>(support::parseInteger(args.get("--max-errors")).value_or(1));
  }
  bool several = false;
  const std::vector<Input> inputs = inputsOf(args, several);

  bool valid = true;
  bool warned = false;
  bool written = true;
  List files;
  // Standard input is read once, however often "-" is named.
  std::optional<support::Result<std::string>> standardInput;
  for (const Input& input : inputs) {
    std::optional<support::Result<std::string>> loaded;
    if (!input.failure) {
      if (input.file == "-") {
        if (!standardInput) standardInput = support::StandardInputBytes();
        loaded = *standardInput;
      } else {
        loaded = support::LocalBytes(input.file, support::FileUse::Paper);
      }
    }
    std::string lines;
    if (input.failure || !*loaded) {
      const std::string message = input.failure ? *input.failure : loaded->error();
      valid = false;
      if (!several && !text) return support::fail(message);
      if (text) appendUnreadable(lines, input.file, message);
      if (!text) files.emplace_back(unreadableAnswer(input.file, message));
    } else {
      std::string& bytes = **loaded;
      paper::Verdict verdict = paper::Check(bytes, checkOptions);
      valid = valid && verdict.valid();
      warned = warned || !verdict.warnings.empty();
      if (text) {
        appendText(lines, verdict, input.file);
      } else {
        files.emplace_back(fileAnswer(bytes, std::move(verdict), input.file));
      }
    }
    if (!lines.empty() && written) written = out.write(lines);
  }

  int status = valid && !(strict && warned) ? 0 : 1;
  if (text) return frame::Answer(frame::Done{written ? status : 1});
  Value result;
  if (several) {
    Map all;
    all["valid"] = valid;
    all["files"] = std::move(files);
    result = Value(std::move(all));
  } else {
    result = std::move(files.front());
  }
  const int printed = frame::printResult(out, std::move(result));
  return frame::Answer(frame::Done{printed != 0 ? printed : status});
}

// The server answers its own errors on the wire; only its status comes back.
support::Result<frame::Answer> languageServer(frame::Stream& out) {
  lsp::DescriptorInput in(0);
  return support::Result<frame::Answer>(std::in_place, frame::Done{lsp::serve(in, out)});
}

}  // namespace

const frame::Program program{
    .name = "vesk-local",
    .help = helpText,
    .grammar = {.options = options, .command = commandSyntax, .dashIsArgument = true},
    .execute = [](const arguments& args, frame::Stream& out) -> support::Result<frame::Answer> {
      if (args.command == "check") return checkFiles(args, out);
      if (args.command == "lsp") return languageServer(out);
      if (args.command == "new") return newPaper(args);
      if (args.command == "pin") return pin(args);
      return frame::answerOf(answer(args));
    },
};

Map check(std::string_view bytes, const std::string& file) { return fileAnswer(bytes, paper::Check(bytes), file); }

}  // namespace local
