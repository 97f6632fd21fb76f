// The html5lib tokenizer tests, run through the whole parse: the tokens the
// adapter hands to its visitor, character data and attribute values above
// all, against the standard's token streams for the data state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/testutil.h"
#include "html/html.h"
#include "support/json.h"
#include "support/unicode.h"

namespace {

using support::Status;
using support::Value;
using html::Token;
using html::TokenType;

constexpr html::Limits generous{10'000'000, 100'000};

// Undoes the second round of escaping of doubleEscaped tests: each \uXXXX
// becomes the code point it names, a lone surrogate included (as the three
// bytes UTF-8 would give it).
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape takes six characters, from i to i + 5; a backslash without that many, or before
    // another letter, is copied as it is.
    if (s[i] == '\\' && i + 5 < s.size() && s[i + 1] == 'u') {
      char32_t c = static_cast<char32_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16));
      // A surrogate is put into the three-byte form by hand: D800 gives ED A0 80. Each half of a
      // pair is written alone, so a pair makes six bytes and not the four of real UTF-8.
      if (c >= 0xD800 && c <= 0xDFFF) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        support::unicode::append(out, c);
      }
      i += 5;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Gives the string in v, or an empty one for a value of another type. The fallback is static,
// because the function returns a reference.
const std::string& text(const Value& v) {
  static const std::string none;
  const std::string* s = v.as<std::string>();
  return s ? *s : none;
}

// The tokens in one line each: adjacent character tokens merged, attributes
// in key order with the first of duplicate keys kept, doctypes by kind only.
struct Stream {
  std::vector<std::string> lines;
  std::string pending;  // characters not yet written

  void characters(std::string_view s) { pending += s; }
  // Pending characters are written first, so the line keeps its place after the text that came
  // before it.
  void add(std::string line) {
    flush();
    lines.push_back(std::move(line));
  }
  void flush() {
    if (!pending.empty()) lines.push_back("Character " + pending);
    pending.clear();
  }
  // Flushes first, or text at the end of the input would be missing.
  std::string joined() {
    flush();
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
};

// Sorts its own copy of the attributes by key. The sort must be stable: duplicates then stay in
// source order and the first one wins, so b=1 a=2 b=3 gives [a=2] [b=1].
std::string tagLine(std::string_view kind, std::string_view name,
                    std::vector<std::pair<std::string, std::string>> attributes) {
  std::string line = std::string(kind) + " " + std::string(name);
  std::stable_sort(attributes.begin(), attributes.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string last;
  bool first = true;
  for (const auto& [key, value] : attributes) {
    // The flag is needed because last starts out empty, and an empty first key would otherwise be
    // taken for a duplicate.
    if (!first && key == last) continue;
    first = false;
    last = key;
    line += " [" + key + "=" + value + "]";
  }
  return line;
}

// Builds the text form of a test's output list with the same Stream and tagLine as actual, so the
// two results can be compared as strings.
std::string expected(const support::List& output, bool doubleEscaped) {
  Stream s;
  auto str = [&](const Value& v) { return doubleEscaped ? unescape(text(v)) : text(v); };
  for (const Value& t : output) {
    const support::List* token = t.as<support::List>();
    if (!token || token->empty()) continue;
    const std::string& kind = text((*token)[0]);
    if (kind == "Character") {
      s.characters(str((*token)[1]));
    } else if (kind == "StartTag") {
      std::vector<std::pair<std::string, std::string>> attributes;
      if (token->size() > 2) {
        if (const support::Map* m = (*token)[2].as<support::Map>()) {
          for (const auto& [k, v] : *m) attributes.emplace_back(k, str(v));
        }
      }
      // The fourth item may be absent, so three things are asked in turn: that it exists, that it
      // is a bool, and that it is true.
      bool selfClosing = token->size() > 3 && (*token)[3].as<bool>() && *(*token)[3].as<bool>();
      s.add(tagLine(selfClosing ? "SelfClosingTag" : "StartTag", str((*token)[1]), attributes));
    } else if (kind == "EndTag") {
      s.add("EndTag " + str((*token)[1]));
    } else if (kind == "Comment") {
      s.add("Comment " + str((*token)[1]));
    } else if (kind == "DOCTYPE") {
      s.add("DOCTYPE");
    }
  }
  return s.joined();
}

// Runs the whole parse and keeps only what the visitor sees. The result of parse is not looked at,
// so a parse that stops early shows as missing lines.
std::string actual(const std::string& input) {
  Stream s;
  html::parse(
      input,
      [&](const Token& t) {
        switch (t.type) {
          case TokenType::Text:
            // Pieces of text are gathered, so how the parser divides a run does not matter.
            s.characters(t.text);
            break;
          case TokenType::Comment:
            s.add("Comment " + std::string(t.text));
            break;
          case TokenType::Doctype:
            s.add("DOCTYPE");
            break;
          case TokenType::EndTag:
            s.add("EndTag " + std::string(t.name));
            break;
          case TokenType::StartTag:
          case TokenType::SelfClosingTag: {
            std::vector<std::pair<std::string, std::string>> attributes;
            for (const auto& a : *t.attributes) attributes.emplace_back(a.key, a.value);
            s.add(tagLine(t.type == TokenType::StartTag ? "StartTag" : "SelfClosingTag", t.name, attributes));
            break;
          }
        }
        return Status();
      },
      generous);
  return s.joined();
}

struct Case {
  std::string name;
  std::string input;
  std::string expected;
};

// The tests that start in the data state, from every file.
std::vector<Case> load() {
  std::vector<Case> cases;
  std::filesystem::path dir = testutil::sharedData("html5lib-tests/tokenizer");
  // Without the directory the list stays empty, which the test reports as a failure instead of
  // passing with nothing checked.
  if (!std::filesystem::is_directory(dir)) return cases;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".test") files.push_back(e.path());
  }
  // directory_iterator promises no order; sorting gives the same order on each run.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    auto object = support::json::readObject(testutil::fileBytes(file), support::json::Numbers::Literal);
    if (!object) {
      ADD_FAILURE() << "unreadable test file " << file.string();
      continue;
    }
    auto tests = object->find("tests");
    if (tests == object->end()) continue;  // a file of tests in another form
    const support::List* list = tests->second.as<support::List>();
    if (!list) continue;
    for (const Value& v : *list) {
      const support::Map* test = v.as<support::Map>();
      if (!test) continue;
      // A test without initialStates is kept, as it starts in the data state; one that lists
      // states is kept only if the data state is among them.
      if (auto states = test->find("initialStates"); states != test->end()) {
        const support::List* l = states->second.as<support::List>();
        if (!l || std::none_of(l->begin(), l->end(), [](const Value& s) { return text(s) == "Data state"; })) {
          continue;
        }
      }
      bool doubleEscaped = false;
      if (auto d = test->find("doubleEscaped"); d != test->end() && d->second.as<bool>()) {
        doubleEscaped = *d->second.as<bool>();
      }
      // An absent key gives a static default Value, which can be returned by reference and which
      // text reads as an empty string.
      auto at = [&](const char* key) -> const Value& {
        static const Value none;
        auto it = test->find(key);
        return it == test->end() ? none : it->second;
      };
      const support::List* output = at("output").as<support::List>();
      if (!output) continue;
      // Input and expected tokens have to be unescaped alike, or the comparison would be between
      // different texts.
      std::string input = doubleEscaped ? unescape(text(at("input"))) : text(at("input"));
      cases.push_back({file.filename().string() + ": " + text(at("description")), input,
                       expected(*output, doubleEscaped)});
    }
  }
  return cases;
}

TEST(html_tokenizer, Html5lib) {
  std::vector<Case> cases = load();
  ASSERT_FALSE(cases.empty()) << "no html5lib tokenizer tests found";
  size_t passed = 0;
  std::vector<std::string> failures;
  for (const Case& c : cases) {
    std::string got = actual(c.input);
    if (got == c.expected) {
      ++passed;
    } else {
      failures.push_back(c.name + "\n--- input\n" + c.input + "\n--- expected\n" + c.expected + "--- got\n" + got);
    }
  }
  if (std::getenv("HTML5LIB_VERBOSE")) {
    for (const std::string& f : failures) std::cout << f << "\n";
  }
  std::cout << "html5lib tokenizer: " << passed << " of " << cases.size() << " pass\n";
  RecordProperty("html5lib_tokenizer_passed", static_cast<int>(passed));
  // Non-fatal, so the failed cases are still reported one by one below.
  EXPECT_EQ(passed, cases.size());
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// Where the library's tokens differ from the standard's beyond the html5lib
// cases, in the same form: a "/" makes a tag self-closing only right before
// its ">", a valueless attribute before a "/" adds no attribute without a
// name, "</>" makes nothing in the data state only, and tags and comments cut
// off by the end of the input after other text.
TEST(html_tokenizer, CorrectionsBeyondTheHtml5libCases) {
  // With b / c the slash is not right before the end of the tag, so it only separates the two
  // attributes and the tag stays a StartTag. In b=c/ the slash belongs to the unquoted value,
  // which becomes c/, but after a quoted value it closes the tag. A tag cut off by the end of the
  // input makes no token and only x remains, while a comment cut off there is still given, without
  // its trailing dashes.
  const struct {
    std::string input;
    std::string tokens;
  } cases[] = {
      {"<a b / c>", "StartTag a [b=] [c=]\n"},
      {"<a / b>", "StartTag a [b=]\n"},
      {"<a b=c/>", "StartTag a [b=c/]\n"},
      {"<a b=/>", "StartTag a [b=/]\n"},
      {"<a b />", "SelfClosingTag a [b=]\n"},
      {"<a b=\"c\"/>", "SelfClosingTag a [b=c]\n"},
      {"<a b/ />", "SelfClosingTag a [b=]\n"},
      {"<a/>", "SelfClosingTag a\n"},
      {"<img src=x alt />", "SelfClosingTag img [alt=] [src=x]\n"},
      {"<details open / >", "StartTag details [open=]\n"},
      {"<p a\t/\n>", "StartTag p [a=]\n"},
      {"<p a\t\n/>", "SelfClosingTag p [a=]\n"},
      {"<title></></title>", "StartTag title\nCharacter </>\nEndTag title\n"},
      {"<p></></p>", "StartTag p\nEndTag p\n"},
      {"a</>\r\n</>b", "Character a\nb\n"},
      {"x</a", "Character x\n"},
      {"x<a b", "Character x\n"},
      {"x<a b=\"c", "Character x\n"},
      {"x<a b />", "Character x\nSelfClosingTag a [b=]\n"},
      {"x<", "Character x<\n"},
      {"x</", "Character x</\n"},
      {"x<!-- a --", "Character x\nComment  a \n"},
      {"x<!--\r\n-", "Character x\nComment \n\n"},
      {"x<!---->", "Character x\nComment \n"},
      {"x<!-- -->", "Character x\nComment  \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(actual(c.input), c.tokens) << c.input;
}

}  // namespace
