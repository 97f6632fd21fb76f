// The local paper commands: read, extract and refs of one published paper,
// with the service's backlinks compared for read and extract.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "command/rules.h"
#include "paper/paper.h"
#include "support/service.h"

namespace command {
namespace {

using support::publishedPrefix;
using support::List;
using support::Map;
using support::Value;

constexpr std::string_view backlinkWarning = "Backlinks were not checked: ";

using support::Decoded;

bool isString(const std::optional<Decoded>& value, std::string_view expected) {
  return value && value->isString(expected);
}

// Whether one entry of the service's citations list is a citation of file:
// an object whose "source" is a published paper's path, whose "target" is
// file and whose "strength" is one of paper::citationStrengths.
bool validCitation(const Decoded& citation, const std::string& file) {
  if (citation.kind() != Decoded::Kind::Object) return false;
  const std::optional<Decoded> source = citation.member("source");
  if (!source || source->kind() != Decoded::Kind::String) return false;
  const std::string_view sourceText = source->bytes();
  if (!client::PaperName(sourceText) || sourceText.substr(0, publishedPrefix.size()) != publishedPrefix)
    return false;
  if (!isString(citation.member("target"), file)) return false;
  const std::optional<Decoded> strength = citation.member("strength");
  return std::any_of(paper::citationStrengths.begin(), paper::citationStrengths.end(),
                     [&strength](std::string_view s) { return isString(strength, s); });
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
  const Decoded& answer = response.value();
  const std::optional<Decoded> citations = answer.member("citations");
  const std::optional<Decoded> valid = answer.member("valid");
  if (!citations || citations->kind() != Decoded::Kind::Array || !valid ||
      valid->kind() != Decoded::Kind::True || !isString(answer.member("file"), file)) {
    backlinksUnavailable(result, "invalid service response");
    return;
  }
  List strong;
  List recommended;
  for (const Decoded& entry : citations->elements()) {
    if (!validCitation(entry, file)) {
      backlinksUnavailable(result, "invalid service response");
      return;
    }
    const std::optional<Decoded> strength = entry.member("strength");
    if (strength->isString("strong")) strong.emplace_back(entry);
    if (strength->isString("medium")) recommended.emplace_back(entry);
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

support::Result<OpenedPaper> openPaper(client::Client& client, const arguments& args, paper::Sections sections) {
  auto name = client::PaperName(args.positionals.empty() ? std::string() : args.positionals[0]);
  if (!name) return std::move(name).takeError();
  auto bytes = client.Raw(*name);
  if (!bytes) return std::move(bytes).takeError();
  auto parsed = paper::Open(*bytes, sections);
  if (!parsed) return support::fail("paper HTML is invalid or uses an unsupported format");
  return OpenedPaper{*name, std::string(publishedPrefix) + *name, std::move(parsed).value()};
}

// Adds the answer about an opened paper to result; fails with the command's
// message.
// The opened paper is the answer's to take apart: it is dropped right after.
using Answer = support::Status (*)(OpenedPaper& opened, const arguments& args, Map& result);

enum class Backlinks { Compare, Skip };

// The shared frame of the paper commands: opens the paper, keeping what
// sections says the answer needs, starts the result with the fields of a
// valid paper, lets answer add its own, and compares the
// service's backlinks when asked to, after the document and its tree are
// released.
support::Result<Map> answerAboutPaper(client::Client& client, const arguments& args,
                                      paper::Sections sections, Answer answer, Backlinks backlinks) {
  std::string name;
  Map result;
  {
    auto opened = openPaper(client, args, sections);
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
  return frame::readAnswer(opened.document, args, result);
}

support::Status extractSection(OpenedPaper& opened, const arguments& args, Map& result) {
  return frame::extractAnswer(std::move(opened.document), args, result);
}

support::Status listReferences(OpenedPaper& opened, const arguments&, Map& result) {
  frame::referencesAnswer(opened.document, opened.file, result);
  return support::Status();
}

support::Result<Value> asValue(support::Result<Map> result) {
  if (!result) return std::move(result).takeError();
  return Value(std::move(*result));
}

}  // namespace

support::Result<Value> readPaper(client::Client& client, const arguments& args, client::Query&) {
  return asValue(answerAboutPaper(client, args, paper::Sections::Tree, readLevel, Backlinks::Compare));
}

support::Result<Value> extractPaper(client::Client& client, const arguments& args, client::Query&) {
  return asValue(answerAboutPaper(client, args, paper::Sections::Built, extractSection, Backlinks::Compare));
}

support::Result<Value> paperReferences(client::Client& client, const arguments& args, client::Query&) {
  return asValue(answerAboutPaper(client, args, paper::Sections::Tree, listReferences, Backlinks::Skip));
}

}  // namespace command
