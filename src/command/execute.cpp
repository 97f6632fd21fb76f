// The command table (each command's syntax and handler in one row), dispatch,
// and the commands that are one exchange with the paper service.
#include <string>
#include <string_view>
#include <vector>

#include "command/rules.h"

namespace command {
namespace {

using client::Query;
using support::Map;
using support::Result;
using support::Value;

// Query parameters filled from options, in this order, when given.
struct Filter {
  std::string_view parameter;
  std::string_view option;
};
// One table serves the whole package: list and search take the first three options, backlinks the
// last. A new filter needs a row here and its option in the command's own row.
constexpr Filter filters[] = {
    {"type", "--type"},
    {"cadence", "--cadence"},
    {"subject", "--subject"},
    {"strength", "--strength"},
};

// A service answer as the object to print.
Result<Value> answer(Result<support::Decoded> decoded) {
  // A failed exchange keeps its own error, so handlers can return this result directly.
  if (!decoded) return std::move(decoded).takeError();
  return Value(std::move(*decoded));
}

// The first positional argument; parse guarantees it where it is needed.
std::string first(const arguments& args) {
  // The empty case matters because front() on an empty vector is undefined.
  return args.positionals.empty() ? std::string() : args.positionals.front();
}

Result<Value> list(client::Client& c, const arguments&, Query& query) {
  return answer(c.JSON("/api/papers", query, nullptr));
}

Result<Value> search(client::Client& c, const arguments& args, Query& query) {
  // Joins the filters execute already put in: search foo --type note sends both type and q.
  query["q"] = {first(args)};
  return answer(c.JSON("/api/search", query, nullptr));
}

Result<Value> status(client::Client& c, const arguments& args, Query&) {
  // The ID is joined into the path unescaped, so it must pass the check first: 1 to 128
  // characters, each accepted by isUrlSafe.
  Result<std::string> id = client::PublicationID(first(args));
  if (!id) return std::move(id).takeError();
  return answer(c.JSON("/api/publications/" + *id, {}, nullptr));
}

Result<Value> prepare(client::Client& c, const arguments&, Query&) {
  // An empty object is passed here, where list, search, status and backlinks pass null.
  const Value empty{Map{}};
  return answer(c.JSON("/api/publications", {}, &empty));
}

Result<Value> upload(client::Client& c, const arguments& args, Query&) {
  Result<std::string> id = client::PublicationID(args.get("--publication"));
  if (!id) return std::move(id).takeError();
  // Read from the option map rather than with get, so that each given --asset reaches the upload,
  // not just one value.
  auto assets = args.options.find("--asset");
  std::vector<std::string> paths;
  if (assets != args.options.end()) paths = assets->second;
  return answer(c.Files("/api/publications/" + *id + "/attachments", {}, "files", paths));
}

enum class Submission { Check, Publish };

// check and publish: an optional session, then one paper file.
Result<Value> submit(client::Client& c, const arguments& args, Submission submission) {
  std::string id;
  // An empty value counts as no session and skips the ID check.
  if (std::string given = args.get("--publication"); !given.empty()) {
    Result<std::string> checked = client::PublicationID(given);
    if (!checked) return std::move(checked).takeError();
    id = *checked;
  }
  Query query;
  std::string path;
  // With session ab1, check keeps its fixed path and sends publication_id=ab1 in the query, while
  // publish posts to /api/publications/ab1/paper. Without one, publish uses /api/papers.
  if (submission == Submission::Check) {
    path = "/api/papers/check";
    if (!id.empty()) query["publication_id"] = {id};
  } else {
    path = id.empty() ? "/api/papers" : "/api/publications/" + id + "/paper";
  }
  return answer(c.Files(path, query, "paper", {args.get("--file")}));
}

Result<Value> check(client::Client& c, const arguments& args, Query&) {
  return submit(c, args, Submission::Check);
}

Result<Value> publish(client::Client& c, const arguments& args, Query&) {
  return submit(c, args, Submission::Publish);
}

Result<Value> backlinks(client::Client& c, const arguments& args, Query& query) {
  // PaperName drops the published prefix if present, so both spellings of a paper lead to the same
  // path.
  Result<std::string> name = client::PaperName(first(args));
  if (!name) return std::move(name).takeError();
  return answer(c.JSON("/api/papers/" + *name + "/backlinks", query, nullptr));
}

// These predicates return true when the rule is broken, which is when the message paired with them
// below applies.
bool fileMissing(const arguments& a) { return a.get("--file").empty(); }
bool uploadIncomplete(const arguments& a) { return a.get("--publication").empty() || a.get("--asset").empty(); }
// Needs the positional count checked beforehand, as front() has no guard here; search's row asks
// for one.
bool emptyQuery(const arguments& a) { return a.positionals.front().empty(); }

constexpr frame::Rule fileRequired{fileMissing, "check and publish require --file with a final HTML file"};
constexpr frame::Rule uploadRequired{uploadIncomplete, "upload requires --publication and --asset"};
constexpr frame::Rule queryRequired{emptyQuery, "search query cannot be empty"};

// In the order of the help text.
constexpr CommandRule commands[] = {
    {{"list", {"--type", "--cadence", "--subject"}, 0}, list},
    {{"search", {"--type", "--cadence", "--subject"}, 1, &queryRequired}, search},
    {frame::readCommand, readPaper},
    {frame::extractCommand, extractPaper},
    {frame::refsCommand, paperReferences},
    {{"backlinks", {"--strength"}, 1}, backlinks},
    {{"check", {"--file", "--publication"}, 0, &fileRequired}, check},
    {{"publish", {"--file", "--publication"}, 0, &fileRequired}, publish},
    {{"prepare", {}, 0}, prepare},
    {{"upload", {"--publication", "--asset"}, 0, &uploadRequired}, upload},
    {{"status", {}, 1}, status},
};

}  // namespace

const CommandRule* findCommand(std::string_view name) { return frame::findCommand<CommandRule>(commands, name); }

const frame::Command* commandSyntax(std::string_view name) {
  // The returned pointer leads into the constant table, so it stays valid for the whole run.
  const CommandRule* command = findCommand(name);
  return command == nullptr ? nullptr : &command->syntax;
}

Result<Value> execute(client::Client& client, const arguments& args) {
  Query query;
  // Runs before the command is known; options not given add nothing, and handlers that leave their
  // Query parameter unnamed ignore the result.
  for (const Filter& filter : filters) {
    std::string value = args.get(filter.option);
    if (!value.empty()) query[std::string(filter.parameter)] = {value};
  }
  const CommandRule* command = findCommand(args.command);
  if (command == nullptr) return support::fail("unknown command " + args.command);
  return command->run(client, args, query);
}

}  // namespace command
