// vesk-local pin: the links of a draft filled in from the answers vesk
// printed. Every JSON object of the answers that holds a published name and
// that file's full digest teaches one pair; each link to a local file then
// gets the published name whose digest is the file's, each link to a
// published file its bare name, and both the digest as data-sha256. Only
// the values of those attributes change (and data-sha256 is added where it
// is missing): the rest of the paper is copied byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/html.h"
#include "local/author.h"
#include "local/local.h"
#include "paper/check.h"
#include "paper/paper.h"
#include "support/digest.h"
#include "support/files.h"
#include "support/json.h"
#include "support/service.h"
#include "support/text.h"
#include "support/unicode.h"
#include "support/url.h"

namespace local {
namespace {

using support::List;
using support::Map;
using support::Record;
using support::Value;

// Why a link, or a pair of answers, stands in the way, and what to do.
struct PinRule {
  std::string_view id;
  std::string_view hint;
};
constexpr PinRule conflictingDigests{"conflicting-digests", "keep only the answers that are current"};
constexpr PinRule unknownDigest{"unknown-digest",
                                "add the answer of a vesk command that lists this paper's sha256"};
constexpr PinRule unpublishedFile{"unpublished-file", "upload it with vesk upload --publication ID --asset PATH"};
constexpr PinRule ambiguousFile{"ambiguous-file", "keep only the answers of this paper's publication"};
constexpr PinRule unreadableFile{"unreadable-file", "check the path: a relative one is read from the paper's folder"};
constexpr PinRule unreadableTag{"unreadable-tag", "write the tag's attributes once each, with quoted values"};

// The elements whose links are pinned, with the attribute that holds the
// link.
struct LinkElement {
  std::string_view tag;
  std::string_view attribute;
};
constexpr LinkElement linkElements[] = {{"a", "href"}, {"img", "src"}, {"link", "href"}};
constexpr std::string_view digestAttribute = "data-sha256";

// ---------------------------------------------------------------------------
// What the answers teach

// The kind of published file a bare name is, if it is one.
std::optional<support::PublishedFile> publishedKind(std::string_view name) {
  if (support::isPaperFilename(name)) return support::PublishedFile::Paper;
  if (support::isAttachmentFilename(name)) return support::PublishedFile::Attachment;
  return std::nullopt;
}

std::string_view withoutPrefix(std::string_view name) {
  if (name.starts_with(support::publishedPrefix)) name.remove_prefix(support::publishedPrefix.size());
  return name;
}

struct Learned {
  std::string digest;
  std::size_t answer;  // which Answers taught it first
};

class Knowledge {
 public:
  explicit Knowledge(std::span<const Answers> answers) : answers_(answers) {}

  // Learns the pairs of every object in the values of one answers file: an
  // object with a "sha256" member of 64 lower-case hexadecimal digits, and a
  // string member holding a published name (bare or after /vesk/) whose
  // digest field is the start of that digest. The tokens are visited once
  // each, and each object's members once.
  void learn(const std::vector<support::Decoded>& values, std::size_t answer, List& errors) {
    for (const support::Decoded& value : values) {
      const support::DecodedText& text = value.text();
      for (std::uint32_t node = value.node(); node < value.end(); ++node) {
        if (text.kind(node) != support::DecodedText::Kind::Object) continue;
        std::string_view digest;
        const std::size_t count = text.memberCount(node);
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint32_t name = text.memberName(node, i);
          if (text.bytes(name) == "sha256" && text.kind(name + 1) == support::DecodedText::Kind::String &&
              support::isSHA256Hex(text.bytes(name + 1))) {
            digest = text.bytes(name + 1);
          }
        }
        if (digest.empty()) continue;
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint32_t member = text.memberName(node, i) + 1;
          if (text.kind(member) != support::DecodedText::Kind::String) continue;
          const std::string_view name = withoutPrefix(text.bytes(member));
          const auto kind = publishedKind(name);
          if (kind && support::nameDigest(name, *kind) == digest.substr(0, 6)) add(name, digest, answer, errors);
        }
      }
    }
  }

  // Lists the names of each digest, leaving out the names that conflict.
  void index() {
    for (const auto& [name, learned] : names_) {
      if (!conflicting_.count(name)) byDigest_[learned.digest].push_back(name);
    }
  }

  // The digest learned for a name; nothing when none was, or two were.
  std::optional<std::string> digestOf(std::string_view name) const {
    auto found = names_.find(name);
    if (found == names_.end() || conflicting_.count(found->first)) return std::nullopt;
    return found->second.digest;
  }
  bool conflicts(std::string_view name) const { return conflicting_.find(name) != conflicting_.end(); }

  // The names learned for a digest, in byte order.
  const std::vector<std::string>& namesOf(const std::string& digest) const {
    static const std::vector<std::string> none;
    auto found = byDigest_.find(digest);
    return found == byDigest_.end() ? none : found->second;
  }

 private:
  void add(std::string_view name, std::string_view digest, std::size_t answer, List& errors) {
    auto [it, inserted] = names_.try_emplace(std::string(name), Learned{std::string(digest), answer});
    if (inserted || it->second.digest == digest || !conflicting_.insert(it->first).second) return;
    Record error;
    error.emplace_back("target", it->first);
    error.emplace_back("rule", std::string(conflictingDigests.id));
    error.emplace_back("answers", support::StringList{answers_[it->second.answer].name, answers_[answer].name});
    error.emplace_back("sha256", support::StringList{it->second.digest, std::string(digest)});
    error.emplace_back("hint", std::string(conflictingDigests.hint));
    errors.emplace_back(std::move(error));
  }

  std::span<const Answers> answers_;
  std::map<std::string, Learned, std::less<>> names_;
  std::set<std::string, std::less<>> conflicting_;
  std::map<std::string, std::vector<std::string>, std::less<>> byDigest_;
};

// ---------------------------------------------------------------------------
// The link tags of the paper

// A start tag of a link element as the tokenizer read it, copied out of the
// visit.
struct LinkTag {
  const LinkElement* element;
  std::size_t offset;  // of its "<" in the paper
  std::size_t length;
  std::vector<std::string> keys;    // in source order, repeats kept
  std::vector<std::string> values;  // decoded
  // Where each value's source lies in the paper, or npos where the
  // tokenizer gives none.
  std::vector<std::size_t> valueOffsets;
  std::vector<std::size_t> valueLengths;
};

// An attribute of a tag's source, as the HTML tokenizer reads it: after the
// tag name, white space and "/" separate attributes; a name is at least one
// character and runs to white space, "/", ">" or "="; an "=" and the value
// may follow, after white space: quoted, or running to white space or ">".
// Offsets count from the tag's "<".
struct TagAttribute {
  std::string key;  // ASCII lower case
  std::size_t nameEnd = 0;
  bool hasValue = false;  // an "=" follows the name
  char quote = 0;         // the value's quotation mark, or 0
  std::size_t valueBegin = 0;
  std::size_t valueEnd = 0;  // the value, without its quotation marks
  std::size_t end = 0;       // after the value's closing quotation mark
};

std::vector<TagAttribute> scanTag(std::string_view tag) {
  std::vector<TagAttribute> found;
  const std::size_t n = tag.size();
  std::size_t i = 1;  // past "<"
  while (i < n && !support::isHtmlSpace(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
  for (;;) {
    while (i < n && (support::isHtmlSpace(tag[i]) || tag[i] == '/')) ++i;
    if (i >= n || tag[i] == '>') break;
    TagAttribute attribute;
    const std::size_t nameBegin = i++;  // the first character, even "=", is the name's
    while (i < n && !support::isHtmlSpace(tag[i]) && tag[i] != '/' && tag[i] != '>' && tag[i] != '=') ++i;
    attribute.key = support::asciiLower(tag.substr(nameBegin, i - nameBegin));
    attribute.nameEnd = i;
    attribute.valueBegin = attribute.valueEnd = attribute.end = i;
    std::size_t j = i;
    while (j < n && support::isHtmlSpace(tag[j])) ++j;
    if (j < n && tag[j] == '=') {
      i = j + 1;
      while (i < n && support::isHtmlSpace(tag[i])) ++i;
      attribute.hasValue = true;
      if (i < n && (tag[i] == '"' || tag[i] == '\'')) {
        attribute.quote = tag[i];
        attribute.valueBegin = i + 1;
        const std::size_t close = tag.find(attribute.quote, i + 1);
        attribute.valueEnd = close == std::string_view::npos ? n : close;
        i = close == std::string_view::npos ? n : close + 1;
      } else {
        attribute.valueBegin = i;
        while (i < n && !support::isHtmlSpace(tag[i]) && tag[i] != '>') ++i;
        attribute.valueEnd = i;
      }
      attribute.end = i;
    }
    found.push_back(std::move(attribute));
  }
  return found;
}

// Whether the scan of a tag agrees with the tokenizer's reading of it: the
// same attributes in the same order, each value where the tokenizer found it.
bool agrees(const std::vector<TagAttribute>& scanned, const LinkTag& tag) {
  if (scanned.size() != tag.keys.size()) return false;
  for (std::size_t i = 0; i < scanned.size(); ++i) {
    const TagAttribute& attribute = scanned[i];
    if (attribute.key != tag.keys[i]) return false;
    if (attribute.valueEnd - attribute.valueBegin != tag.valueLengths[i]) return false;
    if (tag.valueLengths[i] != 0 && tag.offset + attribute.valueBegin != tag.valueOffsets[i]) return false;
  }
  return true;
}

// The link tags of paper in source order; fails when the tokenizer stops
// before the end.
support::Result<std::vector<LinkTag>> linkTags(std::string_view paper) {
  std::vector<LinkTag> tags;
  // The token's views point into the parse's own copy of the input, which
  // holds the same bytes as paper at the same offsets.
  auto offsetOf = [](std::string_view input, std::string_view view) -> std::size_t {
    const auto begin = reinterpret_cast<std::uintptr_t>(input.data());
    const auto at = reinterpret_cast<std::uintptr_t>(view.data());
    if (view.data() == nullptr || at < begin || at - begin + view.size() > input.size()) return std::string::npos;
    return static_cast<std::size_t>(at - begin);
  };
  auto visit = [&](const html::Token& token) {
    if (token.type != html::TokenType::StartTag && token.type != html::TokenType::SelfClosingTag) {
      return support::Status();
    }
    const LinkElement* element =
        support::findByName(linkElements, token.name, [](const LinkElement& row) { return row.tag; });
    const std::size_t offset = offsetOf(token.input, token.source);
    if (!element || offset == std::string::npos) return support::Status();
    LinkTag tag{element, offset, token.source.size(), {}, {}, {}, {}};
    const auto& attributes = *token.attributes;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      tag.keys.emplace_back(attributes[i].key);
      tag.values.emplace_back(attributes[i].value);
      std::string_view source = i < token.valueSources->size() ? (*token.valueSources)[i] : std::string_view();
      tag.valueOffsets.push_back(source.empty() ? std::string::npos : offsetOf(token.input, source));
      tag.valueLengths.push_back(source.size());
    }
    tags.push_back(std::move(tag));
    return support::Status();
  };
  html::ParseResult parsed = html::parse(paper, visit, paper::treeBuilderLimits);
  if (parsed.failure == html::Failure::InvalidToken) return support::fail("invalid HTML token");
  if (parsed.failure == html::Failure::Library) return support::fail("cannot parse HTML");
  return tags;
}

// Lines and columns of offsets given in increasing order, found in one pass
// over the text, counted as check counts them.
class Locator {
 public:
  explicit Locator(std::string_view text) : counter_(text) {}

  void place(std::size_t offset, Record& entry) {
    const paper::Location location = counter_.at(offset);
    entry.emplace_back("line", Value(static_cast<std::int64_t>(location.line)));
    entry.emplace_back("column", Value(static_cast<std::int64_t>(location.column)));
  }

 private:
  paper::LineCounter counter_;
};

// ---------------------------------------------------------------------------
// Links and their edits

// What a link's value names.
struct Target {
  enum class Kind { Other, Published, Local } kind = Kind::Other;
  std::string name;  // the bare published name, or the local path (decoded)
  std::string fragment;  // "#" and the fragment as written, or ""
};

Target classify(std::string_view value) {
  Target target;
  if (value.empty() || value.front() == '#') return target;
  auto parts = support::url::split(value);
  if (!parts || !parts->scheme.empty() || parts->hasAuthority || parts->hasQuery) return target;
  auto path = support::url::percentDecode(parts->path);
  if (!path || path->empty()) return target;
  if (parts->hasFragment) target.fragment = "#" + parts->fragment;
  const std::string_view name = withoutPrefix(*path);
  if (name.find('/') == std::string_view::npos && publishedKind(name)) {
    target.kind = Target::Kind::Published;
    target.name = std::string(name);
  } else {
    target.kind = Target::Kind::Local;
    target.name = std::move(*path);
  }
  return target;
}

// One change to the paper's bytes: [begin, end) becomes text.
struct Edit {
  std::size_t begin;
  std::size_t end;
  std::string text;
};

// value as the text of an attribute value in quotes of kind quote.
std::string escapeValue(std::string_view value, char quote) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '"' && quote == '"') {
      out += "&quot;";
    } else if (c == '\'' && quote == '\'') {
      out += "&#39;";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The edit that gives attribute (in a tag at offset) the value value.
Edit setValue(std::size_t offset, const TagAttribute& attribute, std::string_view value) {
  if (!attribute.hasValue) {
    return {offset + attribute.nameEnd, offset + attribute.nameEnd, "=\"" + escapeValue(value, '"') + "\""};
  }
  if (attribute.quote == 0) {
    return {offset + attribute.valueBegin, offset + attribute.valueEnd, "\"" + escapeValue(value, '"') + "\""};
  }
  return {offset + attribute.valueBegin, offset + attribute.valueEnd, escapeValue(value, attribute.quote)};
}

// The extension of a published name: what follows its digest field.
std::string_view extensionOf(std::string_view name) {
  const auto kind = publishedKind(name);
  if (!kind) return {};
  const std::string_view digest = support::nameDigest(name, *kind);
  return name.substr(static_cast<std::size_t>(digest.data() - name.data()) + digest.size());
}

// Works through the links of a paper.
class Pinner {
 public:
  Pinner(std::string_view paper, const Knowledge& knowledge, const LocalDigest& localDigest, Pinning& result)
      : paper_(paper), knowledge_(knowledge), localDigest_(localDigest), result_(result), locator_(paper) {}

  void link(const LinkTag& tag) {
    const std::vector<TagAttribute> scanned = scanTag(paper_.substr(tag.offset, tag.length));
    const TagAttribute* link = nullptr;
    const TagAttribute* digest = nullptr;
    bool repeated = false;
    for (const TagAttribute& attribute : scanned) {
      const TagAttribute** slot = attribute.key == tag.element->attribute ? &link
                                  : attribute.key == digestAttribute    ? &digest
                                                                        : nullptr;
      if (!slot) continue;
      repeated = repeated || *slot != nullptr;
      if (!*slot) *slot = &attribute;
    }
    const auto given = std::find(tag.keys.begin(), tag.keys.end(), tag.element->attribute);
    if (given == tag.keys.end()) return;
    if (!agrees(scanned, tag) || repeated || !link) {
      error(tag, tag.values[static_cast<std::size_t>(given - tag.keys.begin())], unreadableTag);
      return;
    }
    const std::string& value = tag.values[static_cast<std::size_t>(link - scanned.data())];
    Target target = classify(value);
    if (target.kind == Target::Kind::Other) return;

    std::string name;
    std::string sha;
    if (target.kind == Target::Kind::Published) {
      if (knowledge_.conflicts(target.name)) return;  // listed with the answers
      std::optional<std::string> learned = knowledge_.digestOf(target.name);
      if (!learned) {
        error(tag, value, unknownDigest);
        return;
      }
      name = target.name;
      sha = std::move(*learned);
    } else {
      auto found = digests_.find(target.name);
      if (found == digests_.end()) found = digests_.emplace(target.name, localDigest_(target.name)).first;
      if (!found->second) {
        Record& entry = error(tag, value, unreadableFile);
        entry.emplace(entry.end() - 1, "message", found->second.error());
        return;
      }
      sha = *found->second;
      std::vector<std::string> names = knowledge_.namesOf(sha);
      if (names.empty()) {
        error(tag, value, unpublishedFile);
        return;
      }
      if (names.size() > 1) {
        std::vector<std::string> matching;
        const std::string_view base = std::string_view(target.name).substr(target.name.rfind('/') + 1);
        for (const std::string& candidate : names) {
          const std::string_view extension = extensionOf(candidate);
          if (!extension.empty() && base.ends_with(extension)) matching.push_back(candidate);
        }
        if (matching.size() == 1) names = std::move(matching);
      }
      if (names.size() > 1) {
        Record& entry = error(tag, value, ambiguousFile);
        entry.emplace(entry.end() - 1, "names", support::StringList(names));
        return;
      }
      name = names.front();
    }

    const std::string newValue = name + target.fragment;
    Map replaced;
    std::vector<Edit> edits;
    if (newValue != value) {
      edits.push_back(setValue(tag.offset, *link, newValue));
      replaced[std::string(tag.element->attribute)] = value;
    }
    if (!digest) {
      const std::size_t after = tag.offset + link->end;
      edits.push_back({after, after, " " + std::string(digestAttribute) + "=\"" + sha + "\""});
      replaced[std::string(digestAttribute)] = nullptr;
    } else {
      const std::string& old = tag.values[static_cast<std::size_t>(digest - scanned.data())];
      if (old != sha) {
        edits.push_back(setValue(tag.offset, *digest, sha));
        replaced[std::string(digestAttribute)] = old;
      }
    }
    if (edits.empty()) return;
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });
    for (Edit& edit : edits) edits_.push_back(std::move(edit));
    Record entry;
    locator_.place(tag.offset, entry);
    entry.emplace_back("target", name);
    entry.emplace_back("sha256", sha);
    entry.emplace_back("replaced", std::move(replaced));
    result_.pinned.emplace_back(std::move(entry));
  }

  // The paper with every edit made.
  std::string edited() const {
    std::string out;
    std::size_t grown = 0;
    for (const Edit& edit : edits_) grown += edit.text.size();
    out.reserve(paper_.size() + grown);
    std::size_t at = 0;
    for (const Edit& edit : edits_) {
      out.append(paper_.substr(at, edit.begin - at));
      out += edit.text;
      at = edit.end;
    }
    out.append(paper_.substr(at));
    return out;
  }

 private:
  Record& error(const LinkTag& tag, const std::string& value, const PinRule& rule) {
    Record entry;
    locator_.place(tag.offset, entry);
    entry.emplace_back("target", value);
    entry.emplace_back("rule", std::string(rule.id));
    entry.emplace_back("hint", std::string(rule.hint));
    result_.errors.emplace_back(std::move(entry));
    return *result_.errors.back().as<Record>();
  }

  std::string_view paper_;
  const Knowledge& knowledge_;
  const LocalDigest& localDigest_;
  Pinning& result_;
  Locator locator_;
  std::map<std::string, support::Result<std::string>, std::less<>> digests_;
  std::vector<Edit> edits_;
};

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

support::Result<std::string> inputBytes(const std::string& file) {
  if (file == "-") return support::StandardInputBytes();
  return support::LocalBytes(file, support::FileUse::Paper);
}

}  // namespace

bool pinIncomplete(const frame::arguments& args) {
  auto answers = args.options.find("--answers");
  if (answers == args.options.end() || !args.has("--output") || args.get("--output") == "-") return true;
  std::size_t fromStandardInput = !args.positionals.empty() && args.positionals.front() == "-";
  for (const std::string& file : answers->second) fromStandardInput += file == "-";
  return fromStandardInput > 1;
}

support::Result<Pinning> pinLinks(std::string_view paper, std::span<const Answers> answers,
                                  const LocalDigest& localDigest) {
  Pinning result;
  Knowledge knowledge(answers);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    auto values = support::json::decodeSequence(answers[i].bytes);
    if (!values) return support::fail("answers " + answers[i].name + ": not a sequence of JSON values");
    knowledge.learn(*values, i, result.errors);
  }
  knowledge.index();
  auto tags = linkTags(paper);
  if (!tags) return std::move(tags).takeError();
  Pinner pinner(paper, knowledge, localDigest, result);
  for (const LinkTag& tag : *tags) pinner.link(tag);
  result.complete = result.errors.empty();
  if (result.complete) result.output = pinner.edited();
  return result;
}

support::Result<frame::Answer> pin(const frame::arguments& args) {
  const std::string& file = args.positionals.front();
  const std::string output = args.get("--output");
  auto paper = inputBytes(file);
  if (!paper) return std::move(paper).takeError();
  std::vector<Answers> answers;
  for (const std::string& name : args.options.at("--answers")) {
    auto bytes = inputBytes(name);
    if (!bytes) return support::fail("answers " + name + ": " + bytes.error());
    answers.push_back({name, std::move(*bytes)});
  }
  const std::string folder = file == "-" ? "." : folderOf(file);
  const LocalDigest localDigest = [&folder](const std::string& path) -> support::Result<std::string> {
    auto bytes = support::LocalBytes(path.front() == '/' ? path : folder + "/" + path, support::FileUse::Input);
    if (!bytes) return std::move(bytes).takeError();
    return support::sha256Hex(*bytes);
  };
  auto pinning = pinLinks(*paper, answers, localDigest);
  if (!pinning) return std::move(pinning).takeError();

  Map result;
  result["file"] = file;
  result["output"] = output;
  result["pinned"] = std::move(pinning->pinned);
  result["written"] = false;
  result["valid"] = false;
  result["warnings"] = List();
  if (!pinning->complete) {
    result["errors"] = std::move(pinning->errors);
    return frame::answerOf(Value(std::move(result)));
  }
  if (support::Status written = support::ReplaceFile(output, pinning->output); !written) {
    return std::move(written).takeError();
  }
  Map checked = check(pinning->output, output);
  result["written"] = true;
  result["sha256"] = support::sha256Hex(pinning->output);
  for (std::string_view key : {"valid", "errors", "warnings"}) {
    auto found = checked.find(key);
    if (found != checked.end()) result[std::string(key)] = std::move(found->second);
  }
  return frame::answerOf(Value(std::move(result)));
}

}  // namespace local
