// The answers about a parsed paper that read, extract and refs print, and
// the rules of their options. They know nothing of where the paper came from,
// so vesk-local prints the same objects for a local file as vesk for a
// published one.
#include <string>
#include <utility>

#include "frame/frame.h"
#include "read/read.h"

namespace frame {

using support::List;
using support::Map;

bool sectionWithLevel(const arguments& args) { return !args.get("--section").empty() && !args.get("--level").empty(); }

bool withoutSection(const arguments& args) { return args.get("--section").empty(); }

support::Status readAnswer(const paper::Document& document, const arguments& args, Map& result) {
  std::string level = args.get("--level");
  if (level.empty()) level = "overview";
  auto reading = vesk::read::Read(&document, level, args.get("--section"));
  if (!reading) return support::fail("cannot read requested paper section");
  for (auto& [key, value] : reading.value()) result[key] = std::move(value);
  return support::Status();
}

support::Status extractAnswer(paper::Document&& document, const arguments& args, Map& result) {
  std::string format = args.get("--format");
  if (format.empty()) format = "text";
  std::string section = args.get("--section");
  // The section's text moves into the result: a large one is not copied.
  auto content = vesk::read::Extract(std::move(document), section, format);
  if (!content) return support::fail("cannot extract requested paper section");
  result["section"] = std::move(section);
  result["content"] = std::move(content).value();
  return support::Status();
}

void referencesAnswer(const paper::Document& document, const std::string& file, Map& result) {
  List citations;
  List attachments;
  for (const paper::Reference& reference : document.References) {
    List* list = reference.Kind == "paper"        ? &citations
                 : reference.Kind == "attachment" ? &attachments
                                                  : nullptr;
    if (!list) continue;
    paper::Reference copy = reference;
    copy.Source = file;
    list->push_back(paper::toValue(copy));
  }
  result["citations"] = std::move(citations);
  result["attachments"] = std::move(attachments);
}

}  // namespace frame
