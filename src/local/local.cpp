#include "local/local.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "local/lsp.h"
#include "paper/check.h"
#include "support/digest.h"
#include "support/files.h"
#include "support/service.h"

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
    "  check FILE                   Validate as read does; locate the first problem\n"
    "  read FILE                    [--level overview|conclusion|argument|audit|full | --section SECTION]\n"
    "  extract FILE                 --section SECTION [--format text|html]\n"
    "  refs FILE\n"
    "  lsp                          Serve a language server to an editor on stdin and stdout\n"
    "\n"
    "SECTION: keywords, title, abstract, conclusion, argument, audit\n"
    "FILE: a paper HTML file, or - for standard input\n"
    "\n"
    "Global: --help (-h), --version\n"
    "Commands return JSON. Nothing but FILE is read: no configuration, no network.\n"
    "An invalid paper gives \"valid\": false and its first error with line and column.\n"
    "check warns of pinned digests that cannot match their target's name.\n";

constexpr std::string_view digestWarning = "pinned digest does not match the target's name";

// Every option that takes a value; the closed sets are checked in this order.
constexpr frame::Option options[] = {frame::levelOption, frame::sectionOption, frame::formatOption};

// The commands, each on one file.
constexpr frame::Command commands[] = {
    {"check", {}, 1},
    frame::readCommand,
    frame::extractCommand,
    frame::refsCommand,
    {"lsp", {}, 0},
};

const frame::Command* commandSyntax(std::string_view name) { return frame::findCommand<frame::Command>(commands, name); }

// line and column of place, when it has one.
void addLocation(Map& entry, std::string_view bytes, const support::Place& place) {
  std::optional<paper::Location> location = paper::locate(bytes, place);
  if (!location) return;
  entry["line"] = Value(static_cast<std::int64_t>(location->line));
  entry["column"] = Value(static_cast<std::int64_t>(location->column));
}

support::Result<std::string> fileBytes(const std::string& file) {
  if (file == "-") return support::StandardInputBytes();
  return support::LocalBytes(file, support::FileUse::Input);
}

// A parsed command on its file.
support::Result<Value> run(const arguments& arguments) {
  const std::string& file = arguments.positionals.front();
  auto bytes = fileBytes(file);
  if (!bytes) return std::move(bytes).takeError();
  if (arguments.command == "check") return Value(check(*bytes, file));

  auto document = paper::Parse(std::string_view(*bytes));
  if (!document) return Value(invalid(*bytes, document.takeError(), file));
  Map result;
  result["valid"] = true;
  result["errors"] = List();
  result["file"] = file;
  support::Status answered;
  if (arguments.command == "read") {
    answered = frame::readAnswer(*document, arguments, result);
  } else if (arguments.command == "extract") {
    std::string().swap(*bytes);
    answered = frame::extractAnswer(std::move(*document), arguments, result);
  } else {
    frame::referencesAnswer(*document, file, result);
  }
  if (!answered) return std::move(answered).takeError();
  return Value(std::move(result));
}

}  // namespace

const frame::Program program{
    .name = "vesk-local",
    .help = helpText,
    .grammar = {.options = options, .command = commandSyntax, .dashIsArgument = true},
    .execute = [](const arguments& args, frame::Stream& out) -> support::Result<frame::Answer> {
      if (args.command == "lsp") return frame::Answer(frame::Done{lsp::serve(0, out)});
      return frame::answerOf(run(args));
    },
};

Map invalid(std::string_view bytes, const support::Error& refusal, const std::string& file) {
  Map error;
  error["message"] = refusal.message;
  addLocation(error, bytes, refusal.place);
  Map result;
  result["valid"] = false;
  result["errors"] = List{Value(std::move(error))};
  result["file"] = file;
  result["sha256"] = support::sha256Hex(bytes);
  return result;
}

List warnings(std::string_view bytes, const paper::Document& document) {
  List found;
  for (std::size_t i = 0; i < document.References.size(); ++i) {
    const paper::Reference& reference = document.References[i];
    if (reference.Kind != "attachment" && reference.Kind != "paper") continue;
    const auto kind =
        reference.Kind == "attachment" ? support::PublishedFile::Attachment : support::PublishedFile::Paper;
    std::string_view name = reference.Target;
    if (name.starts_with(support::publishedPrefix)) name.remove_prefix(support::publishedPrefix.size());
    std::string_view digest = support::nameDigest(name, kind);
    if (std::string_view(reference.SHA256).starts_with(digest) && digest.size() == 6) continue;
    Map warning;
    warning["message"] = std::string(digestWarning);
    warning["target"] = reference.Target;
    if (i < document.referencePlaces.size()) addLocation(warning, bytes, document.referencePlaces[i]);
    found.emplace_back(std::move(warning));
  }
  return found;
}

Map check(std::string_view bytes, const std::string& file) {
  paper::Verdict verdict = paper::Check(bytes);
  Map result;
  if (!verdict.valid()) {
    // The refusal Parse gives, as read reports it.
    auto primary = std::find_if(verdict.errors.begin(), verdict.errors.end(),
                                [](const paper::Problem& problem) { return problem.primary; });
    Map error;
    error["message"] = primary->message;
    if (primary->placed) {
      error["line"] = Value(static_cast<std::int64_t>(primary->location.line));
      error["column"] = Value(static_cast<std::int64_t>(primary->location.column));
    }
    result["valid"] = false;
    result["errors"] = List{Value(std::move(error))};
    result["file"] = file;
    result["sha256"] = support::sha256Hex(bytes);
    return result;
  }
  List found;
  for (const paper::Problem& warning : verdict.warnings) {
    Map entry;
    entry["message"] = warning.message;
    entry["target"] = warning.target;
    if (warning.placed) {
      entry["line"] = Value(static_cast<std::int64_t>(warning.location.line));
      entry["column"] = Value(static_cast<std::int64_t>(warning.location.column));
    }
    found.emplace_back(std::move(entry));
  }
  result["valid"] = true;
  result["errors"] = List();
  result["warnings"] = std::move(found);
  result["file"] = file;
  result["format"] = verdict.format;
  result["sha256"] = support::sha256Hex(bytes);
  result["metadata"] = std::move(verdict.metadata);
  return result;
}

}  // namespace local
