// The renderer against a plain model of the same rules on random fragments.
//
// The renderer trims blocks in place, copies text in runs and indents lines
// in place; the model below builds a new string at every step, exactly as the
// rules read, and decides white space with the Unicode tables of the support
// layer. Both must give the same bytes for every tree.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "paper/paper.h"
#include "read/markdown.h"
#include "html/html.h"
#include "support/unicode.h"

namespace {

using html::Kind;
using html::Node;

// ---------------------------------------------------------------------------
// The model

std::string trimmed(std::string_view text) { return std::string(support::unicode::trim(text)); }

std::string replaceAll(std::string_view text, char from, std::string_view to) {
  std::string out;
  for (char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

bool modelOmitted(const Node* node) {
  if (node->kind == Kind::Comment) return true;
  if (node->kind != Kind::Element) return false;
  // The names are compared without asking foreign(), so a foreign element with one of these names
  // is omitted too.
  for (std::string_view tag : {"script", "style", "template", "head"}) {
    if (node->data == tag) return true;
  }
  if (paper::has(node, "hidden")) return true;
  std::string value(paper::attr(node, "aria-hidden"));
  // std::tolower is undefined for negative values other than EOF, so the byte is made unsigned
  // first.
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value == "true";
}

// Works byte by byte: the bytes of a multi-byte UTF-8 character are above 127 and match no case.
// The ampersand is not among the cases, so an & in the text stays.
std::string modelEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '[': out += "\\["; break;
      case ']': out += "\\]"; break;
      case '*': out += "\\*"; break;
      case '_': out += "\\_"; break;
      case '`': out += "\\`"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string modelInlineText(std::string_view text) {
  if (text.empty()) return "";
  std::vector<std::string_view> pieces = support::unicode::fields(text);
  if (pieces.empty()) return " ";
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += pieces[i];
  }
  auto spaceEnd = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // The ends are judged on the original text, not on joined, which has lost its outer white space.
  // A no-break space starts with another byte, so it adds nothing: U+00A0 before a gives just "a".
  if (spaceEnd(text.front())) joined = " " + joined;
  if (spaceEnd(text.back())) joined += ' ';
  return modelEscaped(joined);
}

std::string modelFence(std::string_view text) {
  size_t longest = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t run = 0;
    while (i + run < text.size() && text[i + run] == '`') ++run;
    longest = std::max(longest, run);
  }
  // Longest runs of 0, 1 and 2 give three backticks, a run of 3 gives four. A run counted from its
  // middle is shorter and cannot raise the maximum.
  return std::string(longest < 2 ? 3 : longest + 1, '`');
}

// 128 bits let an ordered list count past the 64-bit maximum: a start of 9223372036854775806
// reaches 9223372036854775808 at its third item.
__extension__ using Int128 = __int128;

// The digits come out last first, so each goes to the front; the do loop runs once for 0 and gives
// "0". Negating the smallest 64-bit start fits, as the type has 128 bits.
std::string decimal(Int128 number) {
  if (number < 0) return "-" + decimal(-number);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(number % 10)));
    number /= 10;
  } while (number > 0);
  return digits;
}

// Declared early because modelChildren, modelTable and modelRender call one another.
std::string modelRender(const Node* node);

std::string modelChildren(const Node* node) {
  std::string out;
  for (const Node* c = node->firstChild; c; c = c->nextSibling) out += modelRender(c);
  return out;
}

bool named(const Node* node, std::string_view tag) {
  return node->kind == Kind::Element && !node->foreign() && node->data == tag;
}

std::string modelTable(const Node* table) {
  std::string caption;
  std::vector<std::vector<std::string>> rows;
  // The walk covers the whole subtree, nested tables included, so an inner row is rendered inside
  // its cell and then listed again as a row of this table. Omission is not asked for rows, cells
  // or captions, so hidden ones are collected, and the last caption wins.
  support::Status unused = paper::walk(table, [&](const Node* n) {
    if (named(n, "caption")) caption = trimmed(modelChildren(n));
    if (named(n, "tr")) {
      rows.emplace_back();
      for (const Node* c = n->firstChild; c; c = c->nextSibling) {
        if (named(c, "td") || named(c, "th")) {
          // A pipe gains one backslash for each table cell around it. Line feeds become br tags
          // because a row must stay on one line; the four between two paragraphs give four tags.
          rows.back().push_back(
              replaceAll(replaceAll(trimmed(modelChildren(c)), '|', "\\|"), '\n', "<br>"));
        }
      }
    }
    return support::Status();
  });
  (void)unused;
  if (rows.empty()) return modelChildren(table);
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  auto line = [&](std::vector<std::string> cells) {
    // cells is a copy, so padding a short row leaves rows alone. When no row has a cell, width is
    // 0 and each line, the separator included, is "|  |".
    cells.resize(width);
    std::string out = "| ";
    for (size_t i = 0; i < cells.size(); ++i) out += (i ? " | " : "") + cells[i];
    return out + " |\n";
  };
  std::string out = "\n\n";
  if (!caption.empty()) out += caption + "\n\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    out += line(rows[i]);
    if (i == 0) out += line(std::vector<std::string>(width, "---"));
  }
  return out + "\n";
}

std::string modelRender(const Node* node) {
  if (modelOmitted(node)) return "";
  if (node->kind == Kind::Text) return modelInlineText(node->data);
  if (node->kind != Kind::Element || node->foreign()) return modelChildren(node);
  const std::string tag(node->data);
  auto block = [](const std::string& x) { return "\n\n" + trimmed(x) + "\n\n"; };
  // pre and code come from the literal text, before any rendering of children, so escapes and
  // emphasis inside them do not appear.
  if (tag == "pre") {
    std::string t = paper::literal(node);
    std::string f = modelFence(t);
    return "\n\n" + f + "\n" + t + "\n" + f + "\n\n";
  }
  if (tag == "code") {
    std::string t = paper::literal(node);
    std::string f = t.find('`') == std::string::npos ? "`" : modelFence(t);
    return f + " " + t + " " + f;
  }
  if (tag == "table") return modelTable(node);
  if (tag == "ul" || tag == "ol") {
    Int128 number = 1;
    if (tag == "ol") {
      std::string start(paper::attr(node, "start"));
      // stoll skips leading white space and stops at the first character that is no digit; the
      // checks after it refuse both, and the catch covers text without digits and overflow. So
      // "+4" gives 4, while " 5" and "x" leave number at 1.
      try {
        size_t used = 0;
        long long value = std::stoll(start, &used, 10);
        bool clean = used == start.size() && !start.empty() &&
                     start.find_first_of(" \t\n\f\r\v") == std::string::npos;
        if (clean) number = value;
      } catch (...) {
      }
    }
    std::vector<std::string> lines;
    for (const Node* li = node->firstChild; li; li = li->nextSibling) {
      if (!named(li, "li")) continue;
      std::string marker = "- ";
      if (tag == "ol") marker = decimal(number++) + ". ";
      // The marker is built before the indentation, whose width follows it: "9. " indents by
      // three, "10. " by four.
      lines.push_back(marker + replaceAll(trimmed(modelChildren(li)), '\n',
                                          "\n" + std::string(marker.size(), ' ')));
    }
    std::string out = "\n\n";
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out + "\n\n";
  }
  if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') {
    return "\n\n" + std::string(static_cast<size_t>(tag[1] - '0'), '#') + " " +
           trimmed(modelChildren(node)) + "\n\n";
  }
  for (std::string_view b : {"p", "div", "main", "header", "figure", "figcaption", "section",
                             "article", "details", "summary", "dl", "dt", "dd"}) {
    if (tag == b) return block(modelChildren(node));
  }
  if (tag == "blockquote") {
    // A blank line inside a quote becomes "> ", which is no longer blank to modelMarkdown, so
    // several in a row stay.
    return "\n\n> " + replaceAll(trimmed(modelChildren(node)), '\n', "\n> ") + "\n\n";
  }
  if (tag == "br") return "\n";
  if (tag == "hr") return "\n\n---\n\n";
  if (tag == "em" || tag == "i") return "*" + modelChildren(node) + "*";
  if (tag == "strong" || tag == "b") return "**" + modelChildren(node) + "**";
  if (tag == "sub") return "_(" + modelChildren(node) + ")";
  if (tag == "sup") return "^(" + modelChildren(node) + ")";
  if (tag == "a") {
    std::string href(paper::attr(node, "href"));
    std::string text = trimmed(modelChildren(node));
    // An image inside the link makes text non-empty; only an empty result shows the href, escaped
    // as text while the destination below is not.
    if (text.empty()) text = modelEscaped(href);
    std::string out = "[" + text + "](" +
                      replaceAll(replaceAll(href, '(', "%28"), ')', "%29") + ")";
    std::string cite(paper::attr(node, "data-cite"));
    if (!cite.empty()) out += " {cite: " + cite + "}";
    return out;
  }
  if (tag == "img") {
    return "![" + modelEscaped(paper::attr(node, "alt")) + "](" +
           std::string(paper::attr(node, "src")) + ")";
  }
  return modelChildren(node);
}

std::string modelMarkdown(const Node* node) {
  std::string s = trimmed(modelChildren(node));
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = s.find('\n', start);
    // The last line has no line feed, so it is stored before the loop ends; an empty text gives
    // one empty line.
    lines.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<std::string> kept;
  std::string fence;
  bool blank = false;
  for (const std::string& line : lines) {
    std::string t = trimmed(line);
    // A line of only backticks is tested first, even inside a block, so that a shorter or longer
    // run there is kept as content and only an equal one closes it. Such lines keep their own
    // trailing spaces.
    if (t.size() >= 3 && t.find_first_not_of('`') == std::string::npos) {
      if (fence.empty()) {
        fence = t;
      } else if (t == fence) {
        fence.clear();
      }
      kept.push_back(line);
      blank = false;
    } else if (!fence.empty()) {
      kept.push_back(line);
    } else if (t.empty()) {
      if (!blank) kept.push_back("");
      blank = true;
    } else {
      std::string l = line;
      while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.pop_back();
      kept.push_back(l);
      blank = false;
    }
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) out += (i ? "\n" : "") + kept[i];
  return trimmed(out);
}

// ---------------------------------------------------------------------------
// Random fragments

class Fragments {
 public:
  // A fixed seed repeats the same mt19937 sequence on every run, though another standard library
  // may map it to other picks, since uniform_int_distribution is free in how it does so.
  explicit Fragments(unsigned seed) : random_(seed) {}

  std::string fragment() {
    std::string out;
    int count = pick(1, 6);
    for (int i = 0; i < count; ++i) out += node(0);
    return out;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  template <class T>
  const T& oneOf(const std::vector<T>& list) {
    // Both bounds of pick count, hence the -1; an empty list would give an invalid range.
    return list[static_cast<size_t>(pick(0, static_cast<int>(list.size()) - 1))];
  }

  std::string text() {
    static const std::vector<std::string> pieces = {
        "a",   "word", " ",     "  ",      "\n",      "\t",   "&nbsp;", "\u3000", "\u2003",
        "x_y", "*",    "[b]",   "`",       "``",      "```",  "&lt;",   "&gt;",   "\\",
        "|",   "&amp;", "(p)",  "\u00e9t\u00e9", "\u200b", "1.",  "-",      "#",      "> q"};
    std::string out;
    int count = pick(0, 5);
    for (int i = 0; i < count; ++i) out += oneOf(pieces);
    return out;
  }

  std::string attributes(const std::string& tag) {
    std::string out;
    if (pick(0, 12) == 0) out += " hidden";
    // oneOf returns a reference into the temporary list, which lives until the end of the full
    // expression, so the result has to be used up in the same statement.
    if (pick(0, 15) == 0) out += oneOf(std::vector<std::string>{
                              " aria-hidden=\"true\"", " aria-hidden=\"TRUE\"",
                              " aria-hidden=\"false\""});
    if (tag == "ol" && pick(0, 1)) {
      out += " start=\"" + oneOf(std::vector<std::string>{"3", "-2", "+4", "x", " 5", "0",
                                                           "9223372036854775806", "07"}) + "\"";
    }
    if (tag == "a") {
      if (pick(0, 4)) out += " href=\"" + oneOf(std::vector<std::string>{
                                "a_b", "x(1)", "#frag", "", "https://e.org/a b", " sp"}) + "\"";
      if (pick(0, 2) == 0) out += " data-cite=\"" + oneOf(std::vector<std::string>{
                                     "strong", "", "weak"}) + "\"";
    }
    if (tag == "img") {
      out += " src=\"i(1).png\"";
      if (pick(0, 2)) out += " alt=\"" + oneOf(std::vector<std::string>{"a_b", "", " x "}) + "\"";
    }
    return out;
  }

  std::string node(int depth) {
    static const std::vector<std::string> tags = {
        "p",    "div",  "em",  "strong", "b",     "i",      "code",   "pre",  "ul",
        "ol",   "li",   "blockquote", "a", "img", "table",  "tr",     "td",   "th",
        "caption", "h2", "h4", "br",    "hr",     "span",   "sub",    "sup",  "section",
        "script", "dl", "dt",  "dd",    "figure", "figcaption", "details", "summary"};
    // Beyond depth 5 only text comes out, which bounds the recursion; before that one call in four
    // gives text.
    if (depth > 5 || pick(0, 3) == 0) return text();
    if (pick(0, 20) == 0) return "<!-- c -->";
    const std::string& tag = oneOf(tags);
    std::string out = "<" + tag + attributes(tag) + ">";
    // These are void elements in HTML and take no end tag, so the text lands beside them, not
    // inside.
    if (tag == "br" || tag == "hr" || tag == "img") return out + text();
    int count = pick(0, 4);
    for (int i = 0; i < count; ++i) out += node(depth + 1);
    // Tags may nest in ways HTML does not allow, such as a td outside a table; the parser repairs
    // them, and both renderers read the same repaired tree.
    return out + "</" + tag + ">";
  }

  std::mt19937 random_;
};

const Node* findSection(const Node* node) {
  // The parent is tested before its children, so the wrapping section is found, not one the
  // fragment generated inside it.
  if (node->kind == Kind::Element && node->data == "section") return node;
  for (const Node* c = node->firstChild; c; c = c->nextSibling) {
    if (const Node* found = findSection(c)) return found;
  }
  return nullptr;
}

TEST(read_markdown_model, RandomFragmentsRenderAsTheModel) {
  Fragments fragments(20261215);
  // How many fragments reached each kind of output, so that a generator that
  // stopped producing some shape shows here rather than passing quietly.
  struct Reached {
    std::string_view what;
    std::string_view marker;
    int count = 0;
  };
  Reached reached[] = {
      {"list item", "- "},        {"numbered item", ". "},  {"quote", "> "},
      {"table", "| --- |"},       {"code fence", "```"},    {"link", "]("},
      {"escape", "\\"},         {"indented line", "\n  "}, {"blank line", "\n\n"},
  };
  int empty = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string html = "<!DOCTYPE html><html><head><title>t</title></head><body><section>" +
                       fragments.fragment() + "</section></body></html>";
    auto parsed = html::parse(
        html, [](const html::Token&) { return support::Status(); },
        html::Limits{1'000'000, 10'000});
    ASSERT_EQ(parsed.failure, html::Failure::None);
    const Node* section = findSection(parsed.tree->document);
    ASSERT_NE(section, nullptr);
    std::string expected = modelMarkdown(section);
    ASSERT_EQ(vesk::read::markdownChildren(section), expected) << "HTML: " << html;
    if (expected.empty()) ++empty;
    for (Reached& r : reached) {
      if (expected.find(r.marker) != std::string::npos) ++r.count;
    }
  }
  for (const Reached& r : reached) EXPECT_GE(r.count, 30) << r.what;
  // Fewer than one in five of the 3000 may render to nothing, as two empty texts would agree
  // without testing much.
  EXPECT_LT(empty, 600);
}

}  // namespace
