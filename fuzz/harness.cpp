/*
 * Drives the program's parsers and commands with arbitrary bytes and ends the process when a
 * property that must hold for the input does not. Each target feeds its input to the library in
 * one or more ways and compares the outcomes: two forms of Parse, JSON printed and read again, a
 * check and the parse it must agree with. A refused input is an ordinary end, often after a look
 * at its message; only a broken property aborts. A caller picks a target from the table built out
 * of targets.inc, through targets or find. What passes from one input to the next in this code is
 * config's scratch file, which is rewritten for each input.
 */
#include "harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "client/client.h"
#include "command/command.h"
#include "frame/frame.h"
#include "fuzz/papers.h"
#include "local/author.h"
#include "local/local.h"
#include "local/lsp.h"
#include "paper/check.h"
#include "paper/paper.h"
#include "read/read.h"
#include "html/html.h"
#include "html/references.h"
#include "support/digest.h"
#include "support/json.h"
#include "support/text.h"
#include "support/unicode.h"
#include "support/url.h"
#include "support/value.h"
#include "tests/common/bytes_input.h"
#include "tests/common/string_stream.h"

namespace fuzz {
namespace {

// Ends the process on a broken property, naming it.
void check(bool holds, std::string_view property) {
  if (holds) return;
  // A string_view need not end in a NUL, so the length goes along; the precision of %.*s must be
  // an int, hence the cast.
  std::fprintf(stderr, "fuzz: property broken: %.*s\n", static_cast<int>(property.size()),
               property.data());
  // abort raises SIGABRT, which a fuzzing engine takes as a crash and ties to the current input; a
  // plain return would let the run go on past the broken property.
  std::abort();
}

// url --------------------------------------------------------------------

std::string recompose(const support::url::Reference& r) {
  // Delimiters follow the flags, not the emptiness of a part: "a?" has an empty query but still
  // needs its "?" back, while "a" has none. A scheme needs no flag, because an empty one cannot be
  // written.
  std::string out;
  if (!r.scheme.empty()) out += r.scheme + ":";
  if (r.hasAuthority) {
    out += "//";
    if (r.hasUserinfo) out += r.userinfo + "@";
    out += r.host;
    if (r.hasPort) out += ":" + r.port;
  }
  out += r.path;
  if (r.hasQuery) out += "?" + r.query;
  if (r.hasFragment) out += "#" + r.fragment;
  return out;
}

// reading ----------------------------------------------------------------

// The paper with the content of one section after its heading replaced, or
// an empty string when the base paper lacks that section: the edit
// bench/papers.py's with_section makes, here for each input in-process.
std::string withSection(std::string_view base, std::string_view section,
                        std::string_view content) {
  // The closing quote and ">" belong to the marker, so a name cannot match the start of a longer
  // one, and the attribute has to be the last of its tag.
  std::string marker = "data-section=\"" + std::string(section) + "\">";
  size_t start = base.find(marker);
  if (start == std::string_view::npos) return {};
  std::string_view heading = section == "title" ? "</h1>" : "</h2>";
  // The search begins at the marker, so the headings of earlier sections are passed over. With the
  // base "A</h2>old</section>B" and the content "new", the result is "A</h2>new</section>B".
  size_t from = base.find(heading, start);
  if (from == std::string_view::npos) return {};
  from += heading.size();
  // This looks only in the base paper, so a "</section>" inside the new content cannot move the
  // cut. The first one after the heading counts, so the base section must hold no nested section.
  size_t to = base.find("</section>", from);
  if (to == std::string_view::npos) return {};
  std::string out;
  out.reserve(base.size() + content.size());
  out.append(base.substr(0, from));
  out.append(content);
  out.append(base.substr(to));
  return out;
}

// Everything the readers make of an accepted paper, as one text: every
// level and section read, every section extracted both ways.
std::string readEverything(const paper::Document& document) {
  // The text serves to compare two Documents, so a failed reading adds its message instead of
  // ending the run; a difference in refusals then shows like any other difference.
  std::string out;
  for (std::string_view level : vesk::read::levelNames) {
    // Read takes a level or a section and the other argument is empty: here the level is given, in
    // the second loop the section.
    auto result = vesk::read::Read(&document, level, "");
    if (!result.ok()) {
      out += result.error() + "\n";
      continue;
    }
    // The pointer leads into the result, which the line after the check moves away, so it must not
    // be used beyond that check. The lookup is dereferenced untested: a successful reading has to
    // hold "sections".
    const auto* sections = result->find("sections")->second.as<support::List>();
    check(sections != nullptr && !sections->empty(), "a reading level lists its sections");
    out += support::json::encodeIndented(support::Value(std::move(*result)));
  }
  for (std::string_view section : paper::sectionNames) {
    auto result = vesk::read::Read(&document, "", section);
    if (result.ok()) {
      const auto* sections = result->find("sections")->second.as<support::List>();
      check(sections != nullptr && sections->size() == 1, "a section reads as one entry");
      out += support::json::encodeIndented(support::Value(std::move(*result)));
    } else {
      out += result.error() + "\n";
    }
    auto html = vesk::read::Extract(&document, section, "html");
    check(html.ok(), "an accepted paper extracts every section as HTML");
    const auto* text = html->as<std::string>();
    // Extract must give the very string Parse stored for the section, not just an equivalent one.
    // The pointer stays valid down to the append below because html lives until the end of the
    // loop body.
    check(text != nullptr && *text == document.Sections.find(section)->second,
          "the extracted HTML is the section's HTML");
    auto plain = vesk::read::Extract(&document, section, "text");
    check(plain.ok(), "an accepted paper extracts every section as text");
    out += *text + "\n" + support::json::encodeIndented(*plain);
  }
  return out;
}

// What Parse recorded of an accepted paper, as one text.
std::string recorded(const paper::Document& document) {
  support::List references;
  for (const paper::Reference& reference : document.References) {
    references.push_back(paper::toValue(reference));
  }
  std::string out = support::json::encodeIndented(support::Value(std::move(references)));
  out += support::json::encodeIndented(support::Value(document.Metadata));
  // Looping over two addresses needs both members to be of one type, and puts the HTML of the
  // sections before their plain text.
  for (const auto* strings : {&document.Sections, &document.Text}) {
    for (const auto& [name, text] : *strings) out += name + "\n" + text + "\n";
  }
  for (const auto& [id, present] : document.IDs) out += id + (present ? " 1\n" : " 0\n");
  // Two parses give different node addresses, so only the presence of a node goes into the text;
  // printing the pointers would make equal Documents differ.
  for (const auto& [name, node] : document.nodes) {
    out += name + (node != nullptr ? " node\n" : " none\n");
  }
  return out;
}

// Parses input both ways, as production does (Open, handed the bytes) and
// from a view, and checks that both agree: the same refusal, or Documents
// that record and render alike (which also runs every reader on both); and
// that Open hands refused bytes back unchanged and takes accepted ones.
// Returns the Document of the production form.
support::Result<paper::Document> parseBothWays(std::string_view input) {
  auto viewed = paper::Parse(input);
  // Open gets its own copy, since it may empty the string it is handed, while the viewed Document
  // goes on reading from input, which must outlive it.
  std::string bytes(input);
  auto taken = paper::Open(bytes);
  check(viewed.ok() == taken.ok(), "both forms of Parse accept the same papers");
  if (!taken.ok()) {
    // Comparing the messages catches a paper that both forms refuse for different reasons, which
    // equal ok values alone would let through.
    check(taken.error() == viewed.error(), "both forms of Parse refuse with the same message");
    check(bytes == input, "Open hands refused bytes back unchanged");
    return taken;
  }
  check(bytes.empty(), "an opened paper takes its bytes");
  // What Parse stored is compared before what the readers make of it, so the property named on a
  // failure tells a parsing difference from a rendering one.
  check(recorded(*taken) == recorded(*viewed), "both forms of Parse record the same Document");
  check(readEverything(*taken) == readEverything(*viewed), "both forms of Parse render the same Document");
  return taken;
}

// HTML character data --------------------------------------------------------

// Every text read in the data or RCDATA state and every attribute value the
// HTML adapter hands over is what its source text decodes to, wherever the
// source is valid UTF-8 (the library and the decoder may treat other bytes
// differently); every attribute has a name, which begins inside its tag
// where the token says.
void checkCharacters(std::string_view html) {
  using html::TextState;
  using html::TokenType;
  auto decoded = [](std::string_view source, TextState state) {
    std::string out;
    html::appendDecoded(out, source, state);
    return out;
  };
  auto visit = [&](const html::Token& token) {
    // Texts with an empty source are passed over, as there is nothing to decode and compare.
    if (token.type == TokenType::Text && !token.source.empty() &&
        support::unicode::validUTF8(token.source)) {
      // The check does not work out which of the two states the text was read in, so a match with
      // either decoding is enough.
      check(token.text == decoded(token.source, TextState::Data) ||
                token.text == decoded(token.source, TextState::RCData),
            "text is what its source decodes to");
    } else if (token.type == TokenType::StartTag || token.type == TokenType::SelfClosingTag) {
      // Values and their sources are parallel lists joined by index. The loop further down reads
      // valueSources at positions counted in attributes, so the sizes must be equal before it
      // starts.
      check(token.valueSources->size() == token.attributes->size(),
            "every attribute value has its source");
      // The source is a view into the input, so the difference of the two pointers is the offset
      // of the tag's "<".
      const auto tagBegin = static_cast<std::size_t>(token.source.data() - token.input.data());
      for (const html::Attribute& attribute : *token.attributes) {
        check(!attribute.key.empty(), "every attribute has a name");
        // Both bounds are strict, since neither "<" nor the byte after the tag can begin a name.
        // For <a href=x> at offset 10 the source is 10 bytes long, and the name at 13 lies between
        // 10 and 20.
        check(attribute.offset > tagBegin && attribute.offset < tagBegin + token.source.size(),
              "an attribute's name begins inside its tag");
        const char first = token.input[attribute.offset];
        // Keys are compared in lower case, so HREF in the input matches the key href. A NUL is let
        // through because HTML tokenizers replace it in names, and the key then begins with other
        // bytes. The test for an empty key above must come first, as front needs a character.
        check(first == '\0' || support::asciiLower(first) == attribute.key.front(),
              "an attribute's name begins where its token says");
      }
      for (size_t i = 0; i < token.attributes->size(); ++i) {
        std::string_view source = (*token.valueSources)[i];
        // Only this value is skipped; the other attributes of the same tag are still compared.
        if (!support::unicode::validUTF8(source)) continue;
        check((*token.attributes)[i].value == decoded(source, TextState::AttributeValue),
              "an attribute value is what its source decodes to");
      }
    }
    // A successful Status lets the parse go on to the next token, so the whole input is visited.
    return support::Status();
  };
  (void)html::parse(html, visit, html::Limits{100'000, 1'000});
}

// config -----------------------------------------------------------------

// A private file that holds each input in turn; removed at exit.
class ScratchFile {
 public:
  ScratchFile() {
    // An empty TMPDIR counts as unset; otherwise the path would begin at the root directory.
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/vesk-fuzz-config-XXXXXX";
    // mkstemp writes the chosen name over the six X in place, so path_ holds the real file name
    // from here on and must not be built again.
    int fd = ::mkstemp(path_.data());
    check(fd >= 0, "a scratch file can be created");
    ::close(fd);
  }
  ~ScratchFile() { ::unlink(path_.c_str()); }
  // A copy would share the path, and whichever object is destroyed first would unlink the file
  // under the other.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Replaces the content and returns the path, which stays the same between calls. What a caller
  // reads through it is the latest input only, so each input has to be used before the next is
  // held.
  const std::string& hold(std::string_view bytes) {
    // O_TRUNC drops the previous input; without it a shorter input would keep the tail of a longer
    // one.
    int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    check(fd >= 0, "the scratch file opens");
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. An empty
    // input writes nothing and leaves the file empty.
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      check(n > 0, "the scratch file takes the input");
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    return path_;
  }

 private:
  std::string path_;
};

// Whether the line and column of entry (if it has them) lie inside input: a
// line it has (lines end at LF, CR LF or a lone CR), and a column at most one
// past that line's last character.
bool insideInput(std::string_view input, const support::Map& entry) {
  auto line = entry.find("line");
  auto column = entry.find("column");
  // An entry without a place passes; one with only a line or only a column fails, because half a
  // place is a mistake in the answer.
  if (line == entry.end() && column == entry.end()) return true;
  if (line == entry.end() || column == entry.end()) return false;
  const std::int64_t* l = line->second.as<std::int64_t>();
  const std::int64_t* c = column->second.as<std::int64_t>();
  if (!l || !c || *l < 1 || *c < 1) return false;
  // The end of the line that starts at from, and where the next one starts.
  auto lineEnd = [&](std::string_view text, size_t& next) {
    const size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      next = std::string_view::npos;
      return text.size();
    }
    // CR LF is one line end, so both bytes are stepped over: in "a\r\nb" the end is 1 and the next
    // line starts at 3. Taking one byte there would add an empty line between the two.
    next = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    return end;
  };
  std::string_view rest = input;
  for (std::int64_t i = 1; i < *l; ++i) {
    size_t next = 0;
    (void)lineEnd(rest, next);
    if (next == std::string_view::npos) return false;
    rest.remove_prefix(next);
  }
  size_t next = 0;
  rest = rest.substr(0, lineEnd(rest, next));
  size_t characters = 0;
  // Columns count decoded characters, not bytes, and next moves pos forward past each one. A line
  // holding just a two-byte letter has one character, so columns 1 and 2 are inside and 3 is not.
  for (size_t pos = 0; pos < rest.size(); ++characters) (void)support::unicode::next(rest, pos);
  return static_cast<std::uint64_t>(*c) <= characters + 1;
}

// pin --------------------------------------------------------------------

// A token as pin's property compares it: what it is and holds, with its
// source for all but the tags whose links may change.
struct Seen {
  html::TokenType type;
  std::string name;
  std::string text;
  std::string source;
  // Kept in the order the token lists them, because onlyLinksChanged compares attributes by
  // position.
  std::vector<std::pair<std::string, std::string>> attributes;
};

std::vector<Seen> tokensOf(std::string_view html) {
  std::vector<Seen> seen;
  auto visit = [&](const html::Token& token) {
    // The views of the token are copied into strings, so the list does not depend on the token or
    // on the html after the parse.
    Seen s{token.type, std::string(token.name), std::string(token.text), std::string(token.source), {}};
    if (token.type == html::TokenType::StartTag || token.type == html::TokenType::SelfClosingTag) {
      for (const html::Attribute& a : *token.attributes) s.attributes.emplace_back(a.key, a.value);
    }
    seen.push_back(std::move(s));
    return support::Status();
  };
  const html::ParseResult parsed = html::parse(html, visit, html::Limits{100'000, 1'000});
  // Only InvalidToken breaks the property; with another failure value the tokens seen so far are
  // returned.
  check(parsed.failure != html::Failure::InvalidToken, "a pinned paper tokenizes to its end");
  return seen;
}

// The attribute that holds the link of a tag pin may change, or "".
std::string_view linkAttribute(const Seen& tag) {
  // An end tag has no attributes to change, so </a> gets the empty answer and must stay the same
  // byte for byte.
  if (tag.type != html::TokenType::StartTag && tag.type != html::TokenType::SelfClosingTag) return {};
  if (tag.name == "a" || tag.name == "link") return "href";
  if (tag.name == "img") return "src";
  return {};
}

// Whether after is before with, at most, the link attribute's value and the
// data-sha256 values changed, or one data-sha256 added.
bool onlyLinksChanged(const Seen& before, const Seen& after) {
  if (before.type != after.type || before.name != after.name || before.text != after.text) return false;
  const std::string_view link = linkAttribute(before);
  // Outside the link tags even a change of spacing or quotes counts, so the source is compared.
  // For link tags the source is left out, since a new value changes it by itself.
  if (link.empty()) return before.source == after.source && before.attributes == after.attributes;
  auto rest = [](const Seen& tag) {
    std::vector<std::pair<std::string, std::string>> kept;
    for (const auto& attribute : tag.attributes) {
      if (attribute.first != "data-sha256") kept.push_back(attribute);
    }
    return kept;
  };
  auto kept = rest(before);
  auto changed = rest(after);
  if (kept.size() != changed.size()) return false;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].first != changed[i].first) return false;
    // The names must match in order for every attribute kept; only the value of the link attribute
    // may differ.
    if (kept[i].first != link && kept[i].second != changed[i].second) return false;
  }
  // The attributes that rest dropped are the digests. An img with only src has 1 - 1 = 0 of them;
  // after a data-sha256 is added it has 2 - 1 = 1, which is accepted. Going from 1 to 0 or from 1
  // to 2 is not.
  const size_t digestsBefore = before.attributes.size() - kept.size();
  const size_t digestsAfter = after.attributes.size() - changed.size();
  return digestsAfter == digestsBefore || (digestsBefore == 0 && digestsAfter == 1);
}

// One row a line of fuzz/targets.
constexpr Target all[] = {
#include "targets.inc"
};

}  // namespace

void parse(std::string_view input) {
  // Runs before the paper is judged, so the character properties are tested on refused papers too.
  checkCharacters(input);
  auto document = parseBothWays(input);
  if (!document.ok()) {
    check(!document.error().empty(), "a refused paper has a message");
    return;
  }
  for (std::string_view name : paper::sectionNames) {
    auto node = document->nodes.find(name);
    check(node != document->nodes.end() && node->second != nullptr,
          "an accepted paper has every section");
    check(document->Sections.count(name) == 1, "an accepted paper has every section's HTML");
  }
}

void json(std::string_view input) {
  // The JSON properties are claimed for valid UTF-8 only, so other inputs end here.
  if (!support::unicode::validUTF8(input)) return;
  // The compact form of an answer prints as the Map of the same text.
  auto decoded = support::json::decode(std::string(input));
  auto literal = support::json::readObject(input, support::json::Numbers::Literal);
  check(decoded.ok() == literal.ok(), "decode and readObject accept the same texts");
  if (decoded.ok()) {
    check(support::json::encodeIndented(support::Value(std::move(*decoded))) ==
              support::json::encodeIndented(support::Value(std::move(*literal))),
          "a decoded object prints as its Map");
  }
  // Both ways of reading numbers go through the same round trip. The first print may differ from
  // the input, for instance in spacing, but reading that print and printing again must give the
  // same text.
  for (auto numbers : {support::json::Numbers::Literal, support::json::Numbers::Float}) {
    auto first = support::json::readObject(input, numbers);
    if (!first.ok()) continue;
    const support::Value value(std::move(*first));
    std::string printed = support::json::encodeIndented(value);
    auto second = support::json::readObject(printed, numbers);
    check(second.ok(), "the printed form of an accepted object is accepted again");
    check(support::json::encodeIndented(support::Value(std::move(*second))) == printed,
          "the printed form of an accepted object prints identically");
    std::string compact = support::json::encodeCompact(value);
    auto third = support::json::readObject(compact, numbers);
    check(third.ok(), "the compact form of an accepted object is accepted again");
    // The compact text is judged through the indented print of what it reads back as, which shows
    // that it kept the whole value without fixing its own layout.
    check(support::json::encodeIndented(support::Value(std::move(*third))) == printed,
          "the compact form of an accepted object prints identically");
  }
}

void url(std::string_view input) {
  auto reference = support::url::split(input);
  if (!reference.ok()) return;
  check(recompose(*reference) == input, "an accepted reference recomposes to its text");
  for (const std::string* part : {&reference->userinfo, &reference->host, &reference->path,
                                  &reference->query, &reference->fragment}) {
    auto decoded = support::url::percentDecode(*part);
    // This makes split answerable for the escapes: a broken one has to be refused there, not found
    // later by whoever decodes a part.
    check(decoded.ok(), "every part of an accepted reference decodes");
    // The trip starts from the decoded text and not from the part, as one text has several
    // spellings: "%41" and "A" both decode to "A", so the escaped forms need not be equal.
    auto again = support::url::percentDecode(support::url::escapePathSegment(*decoded));
    check(again.ok() && *again == *decoded, "an escaped segment decodes to itself");
  }
}

void arguments(std::string_view input) {
  std::vector<std::string> args;
  // A NUL separates arguments, as none can hold one. "a", NUL, NUL, "b" gives "a", "" and "b".
  // Empty input means no arguments at all; without this test it would give one empty argument.
  if (!input.empty()) {
    size_t start = 0;
    while (true) {
      size_t end = input.find('\0', start);
      args.emplace_back(input.substr(start, end == std::string_view::npos ? end : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  auto parsed = frame::parse(args, command::program.grammar);
  if (!parsed.ok()) {
    testutil::StringStream out;
    testutil::StringStream err;
    check(frame::Run(command::program, args, out, err) == 2, "a refused command line ends with status 2");
    check(out.text.empty(), "a refused command line prints nothing on standard output");
    // Only the beginning is compared, so more text may follow the refusal on standard error.
    check(err.text.starts_with(parsed.error() + "\n"), "the refusal is printed first");
    return;
  }
  const frame::arguments& a = *parsed;
  check(!a.command.empty() || a.help || a.version, "an accepted command line has a command");
  for (const auto& [name, values] : a.options) {
    check(name.starts_with("--"), "options are stored by full name");
    check(!values.empty(), "a stored option has a value");
    for (const std::string& value : values) check(!value.empty(), "stored values are not empty");
    check(a.get(name) == values.front(), "get returns the first value");
  }
  // Of the accepted lines only these two are run, since running another would carry out its
  // command on arbitrary arguments.
  if (a.help || a.version) {
    testutil::StringStream out;
    testutil::StringStream err;
    check(frame::Run(command::program, args, out, err) == 0, "help and version end with status 0");
    check(!out.text.empty() && err.text.empty(), "help and version print on standard output");
  }
}

void reading(std::string_view input) {
  if (input.empty()) return;
  // The first byte picks both the base paper and the section: 7 gives 7 / 6 = 1, the legacy paper,
  // and 7 % 6 = 1, the second section; 12 comes round to the first pair again. Without the
  // unsigned cast a high byte could be negative and index before the list.
  const auto selector = static_cast<unsigned char>(input.front());
  std::string_view base = (selector / 6) % 2 == 0 ? templatePaper : legacyPaper;
  std::string_view section = paper::sectionNames[selector % 6];
  std::string page = withSection(base, section, input.substr(1));
  // The base paper lacks the chosen section or its heading, so there is nothing to test.
  if (page.empty()) return;
  checkCharacters(page);
  (void)parseBothWays(page);
}

void config(std::string_view input) {
  // Static, so one file serves the whole run and is not created anew for each input.
  static ScratchFile scratch;
  auto loaded = client::LoadConfig(scratch.hold(input));
  if (!loaded.ok()) {
    check(!loaded.error().empty(), "a refused configuration has a message");
    return;
  }
  // The order matters: back may not be called on an empty string.
  check(!loaded->server.empty() && loaded->server.back() != '/',
        "the origin is kept without a trailing slash");
  check(loaded->timeout > 0, "the timeout is positive");
}

std::span<const Target> targets() { return all; }

// Returns a pointer into the static table, so it stays valid for the whole run; an unknown name
// gives null, which the caller must test for.
const Target* find(std::string_view name) {
  for (const Target& t : all) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// Declared here because local calls it ahead of its definition below.
void checkVerdict(std::string_view input);

void local(std::string_view input) {
  checkVerdict(input);
  const support::Map answer = local::check(std::string(input), "paper.html");
  const bool* valid = answer.at("valid").as<bool>();
  check(valid != nullptr, "check answers valid true or false");
  // check validates without building the section strings; read's parse
  // must come to the same answer.
  auto parsed = paper::Parse(std::string(input));
  check(*valid == parsed.ok(), "check agrees with read's parse");
  if (!parsed.ok()) {
    const support::Error& refusal = parsed.takeError();
    const support::List& errors = *answer.at("errors").as<support::List>();
    // The first entry flagged primary is taken; that there is exactly one is tested by
    // checkVerdict, which local has already run on the same input.
    auto primary = std::find_if(errors.begin(), errors.end(), [](const support::Value& error) {
      const bool* flag = error.as<support::Map>()->at("primary").as<bool>();
      return flag != nullptr && *flag;
    });
    check(primary != errors.end() &&
              *primary->as<support::Map>()->at("message").as<std::string>() == refusal.message,
          "check's primary error is read's refusal");
  } else {
    check(*answer.at("metadata").as<support::Map>() == parsed->Metadata, "check's metadata is read's");
  }
  for (const char* key : {"errors", "warnings"}) {
    auto list = answer.find(key);
    // Either list may be absent from the answer, which counts as having no entries.
    if (list == answer.end()) continue;
    for (const support::Value& entry : *list->second.as<support::List>()) {
      check(insideInput(input, *entry.as<support::Map>()), "a location lies inside the input");
    }
  }
}

// Check's own verdict: valid exactly when Parse accepts and then without
// errors; else exactly one primary problem, Parse's refusal with its place;
// every problem with a rule and a place inside the input, and no two at the
// same place with the same rule.
void checkVerdict(std::string_view input) {
  // Minus one as a size_t is the largest value, so no error is cut off and the count, duplicate
  // and place properties see the full list.
  const paper::Verdict verdict = paper::Check(input, {.maxErrors = static_cast<std::size_t>(-1)});
  auto parsed = paper::Parse(input);
  check(verdict.valid() == parsed.ok(), "Check is valid exactly when Parse accepts");
  if (!parsed.ok()) {
    check(std::count_if(verdict.errors.begin(), verdict.errors.end(), [](const paper::Problem& p) { return p.primary; }) == 1,
          "an invalid paper has one primary problem");
    // The count of exactly one above guarantees that find_if finds an entry to dereference.
    const paper::Problem& primary =
        *std::find_if(verdict.errors.begin(), verdict.errors.end(), [](const paper::Problem& p) { return p.primary; });
    check(primary.message == parsed.error(), "the primary problem is Parse's refusal");
    const std::optional<paper::Location> location = paper::locate(input, parsed.place());
    // Both sides must agree on whether there is a place at all before the line and column are
    // compared; a refusal without one needs a problem that is not placed.
    check(primary.placed == location.has_value() &&
              (!location || (primary.location.line == location->line && primary.location.column == location->column)),
          "the primary problem stands where Parse's refusal does");
  }
  std::vector<std::pair<std::size_t, std::string_view>> places;
  for (const auto* problems : {&verdict.errors, &verdict.warnings}) {
    for (const paper::Problem& problem : *problems) {
      check(!problem.rule.empty() && !problem.hint.empty(), "every problem has a rule and a hint");
      if (!problem.placed) continue;
      check(problem.offset <= problem.endOffset && problem.endOffset <= input.size(), "every place lies inside the input");
      check(problem.location.line >= 1 && problem.location.column >= 1, "a placed problem has a line and a column");
      // Only errors are gathered, so warnings are not held to the rule against duplicates. The
      // views of the rule names lead into verdict, which outlives the list.
      if (problems == &verdict.errors) places.emplace_back(problem.offset, problem.rule);
    }
  }
  // Sorting brings equal pairs together, which adjacent_find needs: (5, a), (9, b), (5, a) becomes
  // (5, a), (5, a), (9, b), and the repeat is found.
  std::sort(places.begin(), places.end());
  check(std::adjacent_find(places.begin(), places.end()) == places.end(), "no two problems of one rule at one place");
  // A problem about one named attribute stands at that attribute's name,
  // whatever its first character.
  for (const paper::Problem& problem : verdict.errors) {
    std::string_view key;
    if (problem.rule == "unsupported-attribute" || problem.rule == "duplicate-attribute") {
      // The attribute's name is the last word of the message, so the wording of these messages is
      // part of the property. Without a space rfind gives npos, npos + 1 wraps to 0, and the whole
      // message becomes the key.
      key = std::string_view(problem.message).substr(problem.message.rfind(' ') + 1);
    } else if (problem.rule == "duplicate-id") {
      key = "id";
    } else {
      continue;
    }
    // Case is ignored because the input may spell the name in capitals. placed is tested first, as
    // the offset means something only then.
    check(problem.placed && support::startsWithIgnoreASCIICase(input.substr(problem.offset), key),
          "a problem about an attribute stands at its name");
  }
}

void pin(std::string_view input) {
  const std::string_view paper = input.substr(0, input.find('\0'));
  std::vector<local::Answers> answers;
  // The paper ends at the first NUL and each NUL after it starts another answers text. For "P",
  // NUL, "x", NUL, "y" at is 1, then 3, then 5, which gives "x" and "y" and stops. A NUL at the
  // very end adds an empty text.
  for (size_t at = paper.size(); at < input.size();) {
    const size_t start = at + 1;
    const size_t end = std::min(input.find('\0', start), input.size());
    answers.push_back({"answers" + std::to_string(answers.size() + 1), std::string(input.substr(start, end - start))});
    at = end;
  }
  // No file is read: the digest is that of the path itself, so the same input gives the same
  // result on every machine. A path containing "missing" fails, which lets an input reach the
  // error branch.
  const local::LocalDigest localDigest = [](const std::string& path) -> support::Result<std::string> {
    if (path.find("missing") != std::string::npos) return support::fail("cannot read " + path);
    return support::sha256Hex(path);
  };
  auto pinning = local::pinLinks(paper, answers, localDigest);
  if (!pinning.ok()) {
    check(!pinning.error().empty(), "a refusal has a message");
    return;
  }
  for (const support::List* entries : {&pinning->pinned, &pinning->errors}) {
    for (const support::Value& entry : *entries) {
      const auto* record = entry.as<support::Record>();
      check(record != nullptr, "every entry is an object");
      check(insideInput(paper, support::Map(record->begin(), record->end())), "a location lies inside the paper");
    }
  }
  if (!pinning->complete) {
    // Pinning is all or nothing: one error leaves the output empty, so a half-pinned paper cannot
    // be taken for a finished one.
    check(pinning->output.empty() && !pinning->errors.empty(), "an incomplete pinning writes nothing and says why");
    return;
  }
  check(pinning->errors.empty(), "a complete pinning has no errors");
  const std::vector<Seen> before = tokensOf(paper);
  const std::vector<Seen> after = tokensOf(pinning->output);
  // The loop below indexes both lists by one counter, so this has to hold first.
  check(before.size() == after.size(), "pinning keeps the number of tokens");
  for (size_t i = 0; i < before.size(); ++i) {
    check(onlyLinksChanged(before[i], after[i]), "pinning changes nothing but link attributes");
  }
  // Tests both directions: a change without a pinned entry and a pinned entry without a change
  // each break it.
  check((pinning->output == paper) == pinning->pinned.empty(), "the paper changes exactly when a link is pinned");
}

void lsp(std::string_view input) {
  testutil::BytesInput in(input);
  testutil::StringStream out;
  const int status = local::lsp::serve(in, out);
  check(status == 0 || status == 1, "the server ends with status 0 or 1");
  constexpr std::string_view header = "Content-Length: ";
  std::string_view rest = out.text;
  // Messages stand one after another with nothing between them, so each turn takes off exactly one
  // header and its body, and leftover bytes fail the header test.
  while (!rest.empty()) {
    check(rest.starts_with(header), "a message starts with its Content-Length");
    rest.remove_prefix(header.size());
    const std::size_t end = rest.find("\r\n\r\n");
    // At most 19 digits are allowed, so the sum below fits a 64-bit size_t. end > 0 is needed
    // because all_of holds for an empty range.
    check(end != std::string_view::npos && end > 0 && end < 20 &&
              std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(end), support::isDigit),
          "the Content-Length is a number and ends the header");
    std::size_t length = 0;
    for (char c : rest.substr(0, end)) length = length * 10 + static_cast<std::size_t>(c - '0');
    rest.remove_prefix(end + 4);
    // substr would quietly shorten a body that is cut off, so the length is tested before it is
    // used.
    check(length <= rest.size(), "a message holds the bytes its Content-Length counts");
    auto message = support::json::decode(std::string(rest.substr(0, length)));
    rest.remove_prefix(length);
    check(message.ok(), "a message is a JSON object");
    auto version = message->member("jsonrpc");
    check(version && version->isString("2.0"), "a message is JSON-RPC 2.0");
    const bool answer = message->member("id").has_value();
    const bool result = message->member("result").has_value();
    const bool error = message->member("error").has_value();
    auto method = message->member("method");
    if (answer) {
      // With two bools, unequal means exactly one of them is true, so an answer with both a result
      // and an error fails, as does one with neither.
      check(result != error && !method, "an answer holds a result or an error");
      continue;
    }
    check(method && method->isString("textDocument/publishDiagnostics") && !result && !error,
          "the one notification the server sends is publishDiagnostics");
    // member gives an optional, so diagnostics is looked up only when params exists, and the check
    // tests each one before reading it.
    auto params = message->member("params");
    auto diagnostics = params ? params->member("diagnostics") : std::nullopt;
    check(params && params->member("uri") && diagnostics && diagnostics->kind() == support::Decoded::Kind::Array,
          "published diagnostics are a list for a document");
  }
}

}  // namespace fuzz
