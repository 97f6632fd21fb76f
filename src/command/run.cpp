// vesk as the frame runs it: its help text, its options, where its
// configuration is, and a parsed command carried out with the client.
#include "command/config_path.h"

#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "command/rules.h"
#include "paper/paper.h"

namespace command {
namespace {

// Fixed text, not built from the option and command tables, so a changed option, choice or default
// path must be edited here as well.
constexpr std::string_view helpText =
    "vesk - Tarnel HTTP client\n"
    "\n"
    "Usage: vesk [--config FILE] COMMAND [OPTIONS]\n"
    "\n"
    "  list                         [--type TYPE] [--cadence daily|weekly] [--subject TEXT]\n"
    "  search QUERY                 [--type TYPE] [--cadence daily|weekly] [--subject TEXT]\n"
    "  read PAPER                   [--level overview|conclusion|argument|audit|full | --section SECTION]\n"
    "  extract PAPER                --section SECTION [--format text|html]\n"
    "  refs PAPER\n"
    "  backlinks PAPER              [--strength strong|medium|weak]\n"
    "  check --file HTML            [--publication ID]\n"
    "  publish --file HTML          [--publication ID]\n"
    "  prepare                      Reserve an attachment publication session\n"
    "  upload --publication ID      --asset FILE [--asset FILE ...]\n"
    "  status ID                    Inspect session after success or uncertain response\n"
    "\n"
    "TYPE: paper, textbook, newsletter\n"
    "SECTION: keywords, title, abstract, conclusion, argument, audit\n"
    "PAPER: published filename or /vesk/filename\n"
    "\n"
    "Global: --config FILE, --help (-h), --version\n"
    "Default config: ~/.config/tarnel-desk/remote.json\n"
    "Both server_url and legacy base_url are accepted; HTTP/HTTPS follows the URL.\n"
    "Commands return JSON. read/extract/refs parse original HTML locally.\n"
    "check validates one final HTML file and all its forward references without publishing.\n"
    "Publication uploads immutable HTML bytes; JSON --draft is not supported.\n"
    "For new attachments: prepare -> upload -> update local HTML links/hashes -> check -> publish.\n"
    "Never blindly retry a publication after an uncertain response; inspect status/list first.\n";

// Every option that takes a value; the closed sets are checked in this order.
constexpr std::array<frame::Option, 11> options{{
    {"--config", {}, frame::Use::Global},
    {"--type", paper::paperTypes},
    {"--cadence", paper::cadenceNames},
    {"--subject"},
    frame::levelOption,
    frame::sectionOption,
    frame::formatOption,
    {"--strength", paper::citationStrengths},
    {"--file"},
    {"--publication"},
    {"--asset", {}, frame::Use::Many},
}};

// A parsed command: the configuration, then the command with the client.
support::Result<support::Value> run(const arguments& args) {
  auto path = configPath(args.get("--config"), std::getenv("HOME"));
  if (!path.ok()) return std::move(path).takeError();
  auto config = client::LoadConfig(*path);
  // Each failure returns before the next step, so no client is made without a loaded
  // configuration.
  if (!config.ok()) return std::move(config).takeError();
  client::Client client = client::New(config->server, config->token, config->timeout);
  return execute(client, args);
}

}  // namespace

// execute ignores the stream because a command's outcome is a single JSON value, which answerOf
// wraps for the frame to print.
const frame::Program program{
    .name = "vesk",
    .help = helpText,
    .grammar = {.options = options, .command = commandSyntax, .dashIsArgument = false},
    .execute = [](const arguments& args, frame::Stream&) { return frame::answerOf(run(args)); },
};

// Keeps a stack of views into path: names are pushed and ".." pops one. For "a/../../b", "a" is
// pushed and popped, the second ".." is kept and "b" follows, giving "../b". The file system is
// not consulted, so symbolic links are not resolved.
std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t leadingUps = 0;  // ".." that a relative path keeps at its start
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    // After the last part path becomes empty, which ends the loop; a trailing slash has the same
    // effect and adds no part.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The first leadingUps entries are all "..", so a larger size means that a real name is on
      // top to remove.
      if (parts.size() > leadingUps) {
        parts.pop_back();
      } else if (!rooted) {
        // Only a relative path keeps the ".."; with a rooted one it is dropped, so "/../a" becomes
        // "/a".
        parts.push_back(part);
        ++leadingUps;
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // A rooted path already has its slash in out, so no separator goes before the first part.
    if (i > 0) out.push_back('/');
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

support::Result<std::string> configPath(const std::string& config, const char* home) {
  // A given path is returned without cleaning, and home is not looked at.
  if (!config.empty()) return config;
  // An empty HOME is refused like an unset one; otherwise the path would start at the root, as
  // "/.config".
  if (home == nullptr || *home == '\0') return support::fail("cannot determine config directory");
  // Cleaning removes the double slash that a HOME ending in "/" would leave.
  return cleanPath(std::string(home) + "/.config/tarnel-desk/remote.json");
}

}  // namespace command
