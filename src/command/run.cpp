#include "command/config_path.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "command/rules.h"

namespace command {
namespace {

constexpr std::string_view programVersion = VESK_VERSION;

constexpr std::string_view usageHint = "Use vesk --help for usage.";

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

// printError for a failure that escaped as an exception: the status is 1
// even when printing throws too.
int printLastError(Stream& out, const std::string& message) noexcept {
  try {
    return printError(out, message);
  } catch (...) {
    return 1;
  }
}

int run(const std::vector<std::string>& args, Stream& stdoutStream, Stream& stderrStream);

}  // namespace

std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t leadingUps = 0;  // ".." that a relative path keeps at its start
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.size() > leadingUps) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
        ++leadingUps;
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

support::Result<std::string> configPath(const std::string& config, const char* home) {
  if (!config.empty()) return config;
  if (home == nullptr || *home == '\0') return support::fail("cannot determine config directory");
  return cleanPath(std::string(home) + "/.config/tarnel-desk/remote.json");
}

int Run(const std::vector<std::string>& args, Stream& stdoutStream, Stream& stderrStream) {
  // The last resort: nothing below throws on purpose, but a failed
  // allocation still ends in an error object.
  try {
    return run(args, stdoutStream, stderrStream);
  } catch (const std::bad_alloc&) {
    return printLastError(stdoutStream, "out of memory");
  } catch (...) {
    return printLastError(stdoutStream, "internal error");
  }
}

namespace {

int run(const std::vector<std::string>& args, Stream& stdoutStream, Stream& stderrStream) {
  auto parsed = parse(args);
  if (!parsed.ok()) {
    stderrStream.write(parsed.error() + "\n" + std::string(usageHint) + "\n");
    return 2;
  }
  const arguments& arguments = *parsed;
  if (arguments.help) {
    stdoutStream.write(helpText);
    return 0;
  }
  if (arguments.version) {
    stdoutStream.write("vesk " + std::string(programVersion) + "\n");
    return 0;
  }

  auto path = configPath(arguments.config, std::getenv("HOME"));
  if (!path.ok()) return printError(stdoutStream, path.error());
  auto config = client::LoadConfig(*path);
  if (!config.ok()) return printError(stdoutStream, config.error());
  client::Client client = client::New(config->server, config->token, config->timeout);

  auto result = execute(client, arguments);
  if (!result.ok()) return printError(stdoutStream, result.error());
  return printResult(stdoutStream, std::move(*result));
}

}  // namespace

}  // namespace command
