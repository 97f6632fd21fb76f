// The local paper commands: read, extract and refs of one published paper,
// with the service's backlinks compared for read and extract.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "command/internal.h"
#include "paper/paper.h"
#include "support/memory.h"
#include "support/service.h"

namespace command {
namespace {

using support::publishedPrefix;
using support::List;
using support::Map;
using support::Value;

constexpr std::string_view backlinkWarning = "Backlinks were not checked: ";

const Value* member(const Map& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

bool isString(const Value* value, std::string_view expected) {
  const std::string* text = value ? value->as<std::string>() : nullptr;
  return text && *text == expected;
}

// One entry of the service's citations list; false when it breaks the
// interface.
bool validCitation(const Value& entry, const std::string& file) {
  const Map* citation = entry.as<Map>();
  if (!citation) return false;
  const Value* source = member(*citation, "source");
  const std::string* sourceText = source ? source->as<std::string>() : nullptr;
  if (!sourceText || !client::PaperName(*sourceText) ||
      std::string_view(*sourceText).substr(0, publishedPrefix.size()) != publishedPrefix) {
    return false;
  }
  if (!isString(member(*citation, "target"), file)) return false;
  const Value* strength = member(*citation, "strength");
  return std::any_of(paper::citationStrengths.begin(), paper::citationStrengths.end(),
                     [strength](std::string_view s) { return isString(strength, s); });
}

void backlinksUnavailable(Map& result, std::string reason) {
  result["backlinks_available"] = false;
  result["strong_backlinks"] = nullptr;
  result["recommended_backlinks"] = nullptr;
  result["warnings"] = List{Value(std::string(backlinkWarning) + reason)};
}

// Asks the service which papers cite this one and sorts the answer into
// strong and recommended backlinks. Never fails the command.
void compareBacklinks(client::Client& client, const std::string& name, Map& result) {
  const std::string file = std::string(publishedPrefix) + name;
  auto response = client.JSON("/api/papers/" + name + "/backlinks", client::Query(), nullptr);
  if (!response) {
    backlinksUnavailable(result, response.error());
    return;
  }
  const Map& answer = response.value();
  const Value* citations = member(answer, "citations");
  const Value* valid = member(answer, "valid");
  const List* entries = citations ? citations->as<List>() : nullptr;
  const bool* validFlag = valid ? valid->as<bool>() : nullptr;
  if (!entries || !validFlag || !*validFlag || !isString(member(answer, "file"), file)) {
    backlinksUnavailable(result, "invalid service response");
    return;
  }
  List strong;
  List recommended;
  for (const Value& entry : *entries) {
    if (!validCitation(entry, file)) {
      backlinksUnavailable(result, "invalid service response");
      return;
    }
    const std::string& strength = *entry.as<Map>()->find("strength")->second.as<std::string>();
    if (strength == "strong") strong.push_back(entry);
    if (strength == "medium") recommended.push_back(entry);
  }
  result["backlinks_available"] = true;
  result["strong_backlinks"] = std::move(strong);
  result["recommended_backlinks"] = std::move(recommended);
}

// A published paper, downloaded, its digest prefix checked and parsed; the
// downloaded bytes are already released.
struct OpenedPaper {
  std::string name;  // the flat published file name
  std::string file;  // the name under the published prefix
  paper::Document document;
};

support::Result<OpenedPaper> openPaper(client::Client& client, const arguments& args) {
  auto name = client::PaperName(args.positionals.empty() ? std::string() : args.positionals[0]);
  if (!name) return std::move(name).takeError();
  auto bytes = client.Raw(*name);
  if (!bytes) return std::move(bytes).takeError();
  auto parsed = paper::Parse(std::move(*bytes));
  if (!parsed) return support::fail("paper HTML is invalid or uses an unsupported format");
  // The HTML library's working memory is free now; the answer needs memory
  // of its own.
  support::memory::releaseFreeMemory();
  return OpenedPaper{*name, std::string(publishedPrefix) + *name, std::move(parsed).value()};
}

// Adds the answer about an opened paper to result; fails with the command's
// message.
// The opened paper is the answer's to take apart: it is dropped right after.
using Answer = support::Status (*)(OpenedPaper& opened, const arguments& args, Map& result);

enum class Backlinks { Compare, Skip };

// The shared frame of the paper commands: opens the paper, starts the result
// with the fields of a valid paper, lets answer add its own, and compares the
// service's backlinks when asked to, after the document and its tree are
// released.
support::Result<Map> answerAboutPaper(client::Client& client, const arguments& args, Answer answer,
                                      Backlinks backlinks) {
  std::string name;
  Map result;
  {
    auto opened = openPaper(client, args);
    if (!opened) return std::move(opened).takeError();
    name = opened->name;
    result["valid"] = true;
    result["errors"] = List();
    result["file"] = opened->file;
    result["integrity"] = "filename-prefix-verified";
    if (support::Status answered = answer(*opened, args, result); !answered) return std::move(answered).takeError();
  }
  if (backlinks == Backlinks::Compare) compareBacklinks(client, name, result);
  return result;
}

support::Status readLevel(OpenedPaper& opened, const arguments& args, Map& result) {
  return readAnswer(opened.document, args, result);
}

support::Status extractSection(OpenedPaper& opened, const arguments& args, Map& result) {
  return extractAnswer(std::move(opened.document), args, result);
}

support::Status listReferences(OpenedPaper& opened, const arguments&, Map& result) {
  referencesAnswer(opened.document, opened.file, result);
  return support::Status();
}

}  // namespace

support::Result<Map> readPaper(client::Client& client, const arguments& args, client::Query&) {
  return answerAboutPaper(client, args, readLevel, Backlinks::Compare);
}

support::Result<Map> extractPaper(client::Client& client, const arguments& args, client::Query&) {
  return answerAboutPaper(client, args, extractSection, Backlinks::Compare);
}

support::Result<Map> paperReferences(client::Client& client, const arguments& args, client::Query&) {
  return answerAboutPaper(client, args, listReferences, Backlinks::Skip);
}

}  // namespace command
