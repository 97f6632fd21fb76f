#include "local/local.h"

#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include "client/client.h"
#include "support/digest.h"
#include "support/service.h"

namespace local {
namespace {

using command::arguments;
using support::List;
using support::Map;
using support::Value;

constexpr std::string_view programVersion = VESK_VERSION;

constexpr std::string_view usageHint = "Use vesk-local --help for usage.";

constexpr std::string_view helpText =
    "vesk-local - check and read a paper file before publishing it\n"
    "\n"
    "Usage: vesk-local COMMAND FILE [OPTIONS]\n"
    "\n"
    "  check FILE                   Validate as read does; locate the first problem\n"
    "  read FILE                    [--level overview|conclusion|argument|audit|full | --section SECTION]\n"
    "  extract FILE                 --section SECTION [--format text|html]\n"
    "  refs FILE\n"
    "\n"
    "SECTION: keywords, title, abstract, conclusion, argument, audit\n"
    "FILE: a paper HTML file, or - for standard input\n"
    "\n"
    "Global: --help (-h), --version\n"
    "Commands return JSON. Nothing but FILE is read: no configuration, no network.\n"
    "An invalid paper gives \"valid\": false and its first error with line and column.\n"
    "check warns of pinned digests that cannot match their target's name.\n";

constexpr std::string_view digestWarning = "pinned digest does not match the target's name";

// The commands, each with the options it accepts; each takes one file.
struct LocalCommand {
  std::string_view name;
  std::array<std::string_view, 2> options;
};

constexpr LocalCommand commands[] = {
    {"check", {}},
    {"read", {"--level", "--section"}},
    {"extract", {"--section", "--format"}},
    {"refs", {}},
};

constexpr std::string_view optionNames[] = {"--level", "--section", "--format"};

bool knownOption(std::string_view name) {
  for (std::string_view option : optionNames) {
    if (option == name) return true;
  }
  return false;
}

const LocalCommand* findCommand(std::string_view name) {
  for (const LocalCommand& command : commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

support::Status checkCommand(const arguments& args) {
  const LocalCommand* command = findCommand(args.command);
  if (command == nullptr) return support::fail("unknown or missing command (use --help)");
  for (const auto& [name, values] : args.options) {
    bool accepted = false;
    for (std::string_view option : command->options) accepted = accepted || (!option.empty() && option == name);
    if (!accepted) return support::fail("option is not supported by this command");
  }
  if (args.positionals.size() != 1) return support::fail("incorrect number of arguments (use --help)");
  if (support::Status s = command::checkChoices(args); !s) return s;
  if (!args.get("--section").empty() && !args.get("--level").empty()) {
    return support::fail("--section and --level are mutually exclusive");
  }
  if (args.command == "extract" && args.get("--section").empty()) {
    return support::fail("extract requires --section");
  }
  return support::Status();
}

// line and column of place, when it has one.
void addLocation(Map& entry, std::string_view bytes, const support::Place& place) {
  std::optional<paper::Location> location = paper::locate(bytes, place);
  if (!location) return;
  entry["line"] = Value(static_cast<std::int64_t>(location->line));
  entry["column"] = Value(static_cast<std::int64_t>(location->column));
}

std::string formatOf(const paper::Document& document) {
  auto version = document.Metadata.find("format_version");
  const std::int64_t* number = version == document.Metadata.end() ? nullptr : version->second.as<std::int64_t>();
  return number && *number == 2 ? "legacy" : "template";
}

support::Result<std::string> fileBytes(const std::string& file) {
  if (file == "-") return client::StandardInputBytes();
  return client::LocalBytes(file, client::FileUse::Input);
}

int run(const std::vector<std::string>& args, command::Stream& out, command::Stream& err) {
  auto parsed = parse(args);
  if (!parsed) {
    err.write(parsed.error() + "\n" + std::string(usageHint) + "\n");
    return 2;
  }
  const arguments& arguments = *parsed;
  if (arguments.help) {
    out.write(helpText);
    return 0;
  }
  if (arguments.version) {
    out.write("vesk-local " + std::string(programVersion) + "\n");
    return 0;
  }

  const std::string& file = arguments.positionals.front();
  auto bytes = fileBytes(file);
  if (!bytes) return command::printError(out, bytes.error());
  if (arguments.command == "check") return command::printResult(out, check(std::move(*bytes), file));

  auto document = paper::Open(*bytes);
  if (!document) return command::printResult(out, invalid(*bytes, document.takeError(), file));
  Map result;
  result["valid"] = true;
  result["errors"] = List();
  result["file"] = file;
  support::Status answered;
  if (arguments.command == "read") {
    answered = command::readAnswer(*document, arguments, result);
  } else if (arguments.command == "extract") {
    answered = command::extractAnswer(std::move(*document), arguments, result);
  } else {
    command::referencesAnswer(*document, file, result);
  }
  if (!answered) return command::printError(out, answered.error());
  return command::printResult(out, std::move(result));
}

}  // namespace

support::Result<arguments> parse(const std::vector<std::string>& args) {
  auto result = command::tokenize(args, command::Grammar{.known = knownOption, .dashIsArgument = true});
  if (!result || result->help || result->version) return result;
  if (support::Status checked = checkCommand(*result); !checked) return std::move(checked).takeError();
  return result;
}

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
    addLocation(warning, bytes, reference.place);
    found.emplace_back(std::move(warning));
  }
  return found;
}

Map check(std::string bytes, const std::string& file) {
  auto document = paper::Open(bytes, paper::Sections::Checked);
  if (!document) return invalid(bytes, document.takeError(), file);
  Map result;
  result["valid"] = true;
  result["errors"] = List();
  result["warnings"] = warnings(bytes, *document);
  result["file"] = file;
  result["format"] = formatOf(*document);
  result["sha256"] = support::sha256Hex(bytes);
  result["metadata"] = std::move(document->Metadata);
  return result;
}

int Run(const std::vector<std::string>& args, command::Stream& stdoutStream, command::Stream& stderrStream) {
  // Nothing below throws on purpose, but a failed allocation still ends in
  // an error object.
  try {
    return run(args, stdoutStream, stderrStream);
  } catch (const std::bad_alloc&) {
    try {
      return command::printError(stdoutStream, "out of memory");
    } catch (...) {
      return 1;
    }
  } catch (...) {
    try {
      return command::printError(stdoutStream, "internal error");
    } catch (...) {
      return 1;
    }
  }
}

}  // namespace local
