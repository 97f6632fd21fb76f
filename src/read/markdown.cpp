// Markdown of a section's HTML tree: the element table, inline text and
// escaping, code, lists, links and the final clean-up.
#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "read/markdown.h"
#include "support/integer.h"
#include "support/memory.h"

namespace vesk::read {
namespace {

using support::html::Kind;

// ---------------------------------------------------------------------------
// White space

bool asciiWhiteSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The ends of a text that leave one space when white space is collapsed.
bool spaceMakingEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ---------------------------------------------------------------------------
// Escaping

constexpr std::array<std::string_view, 256> escapes = [] {
  std::array<std::string_view, 256> table{};
  table['\\'] = "\\\\";
  table['['] = "\\[";
  table[']'] = "\\]";
  table['*'] = "\\*";
  table['_'] = "\\_";
  table['`'] = "\\`";
  table['<'] = "&lt;";
  table['>'] = "&gt;";
  return table;
}();

// ---------------------------------------------------------------------------
// The element table

enum class Form {
  Block,       // two line feeds, the children trimmed, two line feeds
  Wrap,        // prefix, the children untrimmed, suffix
  Heading,     // two line feeds, prefix, the children trimmed, two line feeds
  Fixed,       // prefix only; the children are not rendered
  Blockquote,
  Pre,
  Code,
  List,
  Link,
  Image,
  Table,
};

struct ElementForm {
  std::string_view tag;
  Form form;
  std::string_view prefix = {};
  std::string_view suffix = {};
};

// Elements with a Markdown form of their own, sorted by tag for the binary
// search in formOf. Every other element contributes its content only.
constexpr ElementForm elementForms[] = {
    {"a", Form::Link},
    {"article", Form::Block},
    {"b", Form::Wrap, "**", "**"},
    {"blockquote", Form::Blockquote},
    {"br", Form::Fixed, "\n"},
    {"code", Form::Code},
    {"dd", Form::Block},
    {"details", Form::Block},
    {"div", Form::Block},
    {"dl", Form::Block},
    {"dt", Form::Block},
    {"em", Form::Wrap, "*", "*"},
    {"figcaption", Form::Block},
    {"figure", Form::Block},
    {"h1", Form::Heading, "# "},
    {"h2", Form::Heading, "## "},
    {"h3", Form::Heading, "### "},
    {"h4", Form::Heading, "#### "},
    {"h5", Form::Heading, "##### "},
    {"h6", Form::Heading, "###### "},
    {"header", Form::Block},
    {"hr", Form::Fixed, "\n\n---\n\n"},
    {"i", Form::Wrap, "*", "*"},
    {"img", Form::Image},
    {"main", Form::Block},
    {"ol", Form::List},
    {"p", Form::Block},
    {"pre", Form::Pre},
    {"section", Form::Block},
    {"strong", Form::Wrap, "**", "**"},
    {"sub", Form::Wrap, "_(", ")"},
    {"summary", Form::Block},
    {"sup", Form::Wrap, "^(", ")"},
    {"table", Form::Table},
    {"ul", Form::List},
};

constexpr bool sortedByTag() {
  for (size_t i = 1; i < std::size(elementForms); ++i) {
    if (!(elementForms[i - 1].tag < elementForms[i].tag)) return false;
  }
  return true;
}
static_assert(sortedByTag());

const ElementForm* formOf(const Node* element) {
  // Foreign (SVG, MathML) elements contribute their content only.
  if (!element->ns.empty()) return nullptr;
  auto it = std::lower_bound(
      std::begin(elementForms), std::end(elementForms), element->data,
      [](const ElementForm& f, std::string_view tag) { return f.tag < tag; });
  if (it == std::end(elementForms) || it->tag != element->data) return nullptr;
  return it;
}

// Elements left out with everything below them.
constexpr std::string_view omittedTags[] = {"script", "style", "template", "head"};

bool isHtmlElement(const Node* node, std::string_view tag) {
  return node->kind == Kind::Element && node->ns.empty() && node->data == tag;
}

// ---------------------------------------------------------------------------
// Numbers

// A list number: start plus the item index, which can pass the 64-bit range
// at its ends, so it is counted in 128 bits.
std::string numberText(__int128 number) {
  bool negative = number < 0;
  unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(number)
               : static_cast<unsigned __int128>(number);
  char digits[48];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  std::string text;
  if (negative) text += '-';
  while (n > 0) text += digits[--n];
  return text;
}

// ---------------------------------------------------------------------------
// Pieces of the element forms

size_t longestBacktickRun(std::string_view text) {
  size_t longest = 0;
  size_t run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// How inlineText treats each byte: copied, escaped, ASCII white space, or the
// first byte of a possible multi-byte white-space character.
enum ByteClass : unsigned char { Copied, Escaped, AsciiSpace, SpaceLead };

constexpr std::array<ByteClass, 256> byteClasses = [] {
  std::array<ByteClass, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (!escapes[static_cast<size_t>(c)].empty()) table[static_cast<size_t>(c)] = Escaped;
  }
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = AsciiSpace;
  for (unsigned char c : {0xC2, 0xE1, 0xE2, 0xE3}) table[c] = SpaceLead;
  return table;
}();

// Whether c is of class AsciiSpace or SpaceLead.
bool spaceClass(unsigned char c) { return byteClasses[c] == AsciiSpace || byteClasses[c] == SpaceLead; }

#if defined(__SSE2__)
// Bit i set when byte i of v is of class AsciiSpace or SpaceLead.
unsigned spaceClassMask(__m128i v) {
  const __m128i tab = _mm_sub_epi8(v, _mm_set1_epi8('\t'));  // '\t'..'\r' become 0..4
  const __m128i lead = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0xE1)));  // 0xE1..0xE3: 0..2
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(tab, _mm_set1_epi8(4)), tab),
                   _mm_cmpeq_epi8(_mm_min_epu8(lead, _mm_set1_epi8(2)), lead)),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2)))));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// Bit i set when byte i of v is of class Escaped.
unsigned escapedMask(__m128i v) {
  const auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  const __m128i hit =
      _mm_or_si128(_mm_or_si128(_mm_or_si128(is('\\'), is('[')), _mm_or_si128(is(']'), is('*'))),
                   _mm_or_si128(_mm_or_si128(is('_'), is('`')), _mm_or_si128(is('<'), is('>'))));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// The first index from i (below last) where putInlineText has more to do
// than step over a byte: every byte but Copied ones and spaces whose next
// byte (which may lie at or past last) is of neither space class.
size_t nextInlineStop(std::string_view text, size_t i, size_t last) {
#if defined(__SSE2__)
  for (; i + 16 <= last && i + 17 <= text.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 1));
    const unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    const unsigned stops =
        escapedMask(v) | (spaceClassMask(v) & ~(spaces & ~spaceClassMask(next)));
    if (stops != 0) return i + static_cast<size_t>(__builtin_ctz(stops));
  }
#endif
  for (; i < last; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (byteClasses[c] == Copied) continue;
    if (c == ' ' && i + 1 < text.size() && !spaceClass(static_cast<unsigned char>(text[i + 1]))) {
      continue;
    }
    break;
  }
  return i;
}

// inlineText into out. The text is copied in runs: only escaped characters
// and white space other than a single space between words break a run.
void putInlineText(std::string_view text, Writer& out) {
  if (text.empty()) return;
  size_t first = 0;
  size_t ws;
  while ((ws = whiteSpaceAt(text.substr(first))) != 0) first += ws;
  if (first == text.size()) {
    out.put(' ');
    return;
  }
  size_t last = text.size();
  while ((ws = whiteSpaceBefore(text.substr(0, last))) != 0) last -= ws;

  std::string& s = out.text;
  const size_t before = s.size();
  if (spaceMakingEnd(text.front()) && !out.trimLeading) s += ' ';
  out.trimLeading = false;
  size_t run = first;
  size_t i = first;
  while (i < last) {
    i = nextInlineStop(text, i, last);
    if (i >= last) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (byteClasses[c]) {
      case Copied:
        ++i;
        continue;
      case Escaped:
        s.append(text, run, i - run);
        s.append(escapes[c]);
        run = ++i;
        continue;
      case AsciiSpace:
      case SpaceLead:
        break;
    }
    ws = whiteSpaceAt(text.substr(i));
    if (ws == 0 || (c == ' ' && whiteSpaceAt(text.substr(i + 1)) == 0)) {
      ++i;  // not white space, or a single space that stays as it is
      continue;
    }
    s.append(text, run, i - run);
    s += ' ';
    while ((ws = whiteSpaceAt(text.substr(i))) != 0) i += ws;
    run = i;
  }
  s.append(text, run, last - run);
  if (spaceMakingEnd(text.back())) s += ' ';
  if (!out.budget().spend(s.size() - before)) s.resize(before);
}

void putCode(const Node* node, Writer& out, bool block) {
  std::string code = paper::literal(node);
  const std::string fence =
      block || code.find('`') != std::string::npos ? codeFence(code) : std::string("`");
  if (block) {
    out.put("\n\n");
    out.put(fence);
    out.put('\n');
    out.put(code);
    out.put('\n');
    out.put(fence);
    out.put("\n\n");
  } else {
    out.put(fence);
    out.put(' ');
    out.put(code);
    out.put(' ');
    out.put(fence);
  }
}

void putList(const Node* node, Writer& out) {
  bool ordered = node->data == "ol";
  __int128 number = 1;
  if (ordered) {
    if (auto start = support::parseInteger(paper::attr(node, "start"))) number = *start;
  }
  out.put("\n\n");
  bool first = true;
  std::string marker = "- ";
  std::string indent = "  ";
  for (const Node* item = node->firstChild; item; item = item->nextSibling) {
    if (!isHtmlElement(item, "li")) continue;
    if (!out.budget().spend(1)) return;
    if (!first) out.put('\n');
    first = false;
    if (ordered) {
      marker = numberText(number++);
      marker += ". ";
      indent.assign(marker.size(), ' ');
    }
    out.put(marker);
    size_t mark = out.text.size();
    renderTrimmed(item, out);
    out.indentLines(mark, indent);
  }
  out.put("\n\n");
}

void putDestination(std::string_view href, Writer& out) {
  size_t start = 0;
  for (size_t i = 0; i < href.size(); ++i) {
    if (href[i] != '(' && href[i] != ')') continue;
    out.put(href.substr(start, i - start));
    out.put(href[i] == '(' ? "%28" : "%29");
    start = i + 1;
  }
  out.put(href.substr(start));
}

void putLink(const Node* node, Writer& out) {
  std::string_view href = paper::attr(node, "href");
  out.put('[');
  size_t mark = out.text.size();
  renderTrimmed(node, out);
  if (out.text.size() == mark) out.putEscaped(href);
  out.put("](");
  putDestination(href, out);
  out.put(')');
  std::string_view cite = paper::attr(node, "data-cite");
  if (!cite.empty()) {
    out.put(" {cite: ");
    out.put(cite);
    out.put('}');
  }
}

void putElement(const Node* node, Writer& out) {
  const ElementForm* form = formOf(node);
  if (!form) {
    renderChildren(node, out);
    return;
  }
  switch (form->form) {
    case Form::Block:
      out.put("\n\n");
      renderTrimmed(node, out);
      out.put("\n\n");
      return;
    case Form::Wrap:
      out.put(form->prefix);
      renderChildren(node, out);
      out.put(form->suffix);
      return;
    case Form::Heading:
      out.put("\n\n");
      out.put(form->prefix);
      renderTrimmed(node, out);
      out.put("\n\n");
      return;
    case Form::Fixed:
      out.put(form->prefix);
      return;
    case Form::Blockquote: {
      out.put("\n\n> ");
      size_t mark = out.text.size();
      renderTrimmed(node, out);
      out.indentLines(mark, "> ");
      out.put("\n\n");
      return;
    }
    case Form::Pre:
      putCode(node, out, true);
      return;
    case Form::Code:
      putCode(node, out, false);
      return;
    case Form::List:
      putList(node, out);
      return;
    case Form::Link:
      putLink(node, out);
      return;
    case Form::Image:
      out.put("![");
      out.putEscaped(paper::attr(node, "alt"));
      out.put("](");
      out.put(paper::attr(node, "src"));
      out.put(')');
      return;
    case Form::Table:
      renderTable(node, out);
      return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// White space

std::size_t whiteSpaceAt(std::string_view text) {
  if (text.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return asciiWhiteSpace(c) ? 1 : 0;
  switch (c) {
    case 0xC2:  // U+0085, U+00A0
      return text.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0) ? 2 : 0;
    case 0xE1:  // U+1680
      return text.size() >= 3 && b(1) == 0x9A && b(2) == 0x80 ? 3 : 0;
    case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
      if (text.size() < 3) return 0;
      if (b(1) == 0x80) {
        unsigned char d = b(2);
        return (d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF ? 3 : 0;
      }
      return b(1) == 0x81 && b(2) == 0x9F ? 3 : 0;
    case 0xE3:  // U+3000
      return text.size() >= 3 && b(1) == 0x80 && b(2) == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

std::size_t whiteSpaceBefore(std::string_view text) {
  size_t n = text.size();
  if (n == 0) return 0;
  if (asciiWhiteSpace(static_cast<unsigned char>(text[n - 1]))) return 1;
  if (n >= 2 && whiteSpaceAt(text.substr(n - 2)) == 2) return 2;
  if (n >= 3 && whiteSpaceAt(text.substr(n - 3)) == 3) return 3;
  return 0;
}

std::string_view trim(std::string_view text) {
  size_t ws;
  while ((ws = whiteSpaceAt(text)) != 0) text.remove_prefix(ws);
  while ((ws = whiteSpaceBefore(text)) != 0) text.remove_suffix(ws);
  return text;
}

// ---------------------------------------------------------------------------
// Writer

void Writer::put(std::string_view piece) {
  if (trimLeading) {
    size_t ws;
    while ((ws = whiteSpaceAt(piece)) != 0) piece.remove_prefix(ws);
    if (piece.empty()) return;
    trimLeading = false;
  }
  if (piece.empty() || !budget_.spend(piece.size())) return;
  text.append(piece);
}

void Writer::putEscaped(std::string_view piece) {
  size_t start = 0;
  for (size_t i = 0; i < piece.size(); ++i) {
    std::string_view replacement = escapes[static_cast<unsigned char>(piece[i])];
    if (replacement.empty()) continue;
    put(piece.substr(start, i - start));
    put(replacement);
    start = i + 1;
  }
  put(piece.substr(start));
}

void Writer::trimBack(std::size_t mark) {
  size_t ws;
  while (text.size() > mark &&
         (ws = whiteSpaceBefore(std::string_view(text).substr(mark))) != 0) {
    text.resize(text.size() - ws);
  }
}

namespace {
// The number of line feeds in text.
size_t lineFeeds(std::string_view text) {
  size_t count = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi8('\n');
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    count += static_cast<size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lineFeed)))));
  }
#endif
  for (; i < text.size(); ++i) count += text[i] == '\n' ? 1 : 0;
  return count;
}
}  // namespace

void Writer::indentLines(std::size_t mark, std::string_view indent) {
  if (mark >= text.size() || indent.empty()) return;
  size_t count = lineFeeds(std::string_view(text).substr(mark));
  if (count == 0) return;
  if (!budget_.spend(count * indent.size())) return;
  // Widen in place, moving the lines from the back.
  size_t from = text.size();
  size_t to = from + count * indent.size();
  text.resize(to);
  for (; count > 0; --count) {
    size_t lineFeed = text.rfind('\n', from - 1);
    size_t length = from - (lineFeed + 1);
    to -= length;
    std::memmove(&text[to], &text[lineFeed + 1], length);
    to -= indent.size();
    std::memcpy(&text[to], indent.data(), indent.size());
    text[--to] = '\n';
    from = lineFeed;
  }
}

// ---------------------------------------------------------------------------
// Rendering

bool omitted(const Node* node) {
  if (node->kind == Kind::Comment) return true;
  if (node->kind != Kind::Element) return false;
  if (std::find(std::begin(omittedTags), std::end(omittedTags), node->data) != std::end(omittedTags)) {
    return true;
  }
  if (paper::has(node, "hidden")) return true;
  std::string_view ariaHidden = paper::attr(node, "aria-hidden");
  return ariaHidden.size() == 4 &&
         std::equal(ariaHidden.begin(), ariaHidden.end(), "true", [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
         });
}

void renderNode(const Node* node, Writer& out) {
  if (!out.budget().spend(1) || omitted(node)) return;
  switch (node->kind) {
    case Kind::Text:
      putInlineText(node->data, out);
      return;
    case Kind::Element:
      putElement(node, out);
      return;
    default:
      renderChildren(node, out);
      return;
  }
}

void renderChildren(const Node* node, Writer& out) {
  for (const Node* child = node->firstChild; child; child = child->nextSibling) {
    renderNode(child, out);
  }
}

void renderTrimmed(const Node* node, Writer& out) {
  bool outerTrimming = out.trimLeading;
  size_t mark = out.text.size();
  out.trimLeading = true;
  renderChildren(node, out);
  out.trimBack(mark);
  // Blocks that wrote nothing leave the enclosing block still trimming.
  out.trimLeading = outerTrimming && out.text.size() == mark;
}

namespace {
void trimInPlace(std::string& s) {
  std::string_view trimmed = trim(s);
  size_t front = static_cast<size_t>(trimmed.data() - s.data());
  s.resize(front + trimmed.size());
  if (front > 0) s.erase(0, front);
}
}  // namespace

// One pass over the lines, each moved at most once towards the front.
void cleanUp(std::string& markdown) {
  std::string& s = markdown;
  trimInPlace(s);
  size_t write = 0;
  size_t read = 0;
  bool anyKept = false;
  bool lastBlank = false;
  std::string fence;  // the open fence, empty outside code
  std::string_view all = s;
  while (read <= s.size()) {
    size_t end = all.find('\n', read);
    if (end == std::string_view::npos) end = s.size();
    std::string_view line = all.substr(read, end - read);
    std::string_view trimmed = trim(line);
    bool keep = true;
    if (trimmed.size() >= 3 && trimmed.find_first_not_of('`') == std::string_view::npos) {
      if (fence.empty()) {
        fence = trimmed;
      } else if (trimmed == fence) {
        fence.clear();
      }
      lastBlank = false;
    } else if (!fence.empty()) {
      // inside code: kept as it is
    } else if (trimmed.empty()) {
      keep = !lastBlank;
      line = {};
      lastBlank = true;
    } else {
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
      lastBlank = false;
    }
    if (keep) {
      if (anyKept) s[write++] = '\n';
      anyKept = true;
      if (!line.empty() && write != read) std::memmove(&s[write], line.data(), line.size());
      write += line.size();
    }
    read = end + 1;
  }
  s.resize(write);
  trimInPlace(s);
}

support::Result<std::string> renderSection(const Node* node, Budget& budget,
                                           std::size_t sizeHint) {
  Writer out(budget);
  out.text.reserve(std::min<std::uint64_t>(sizeHint, budget.remaining));
  support::memory::preferHugePages(out.text);
  out.trimLeading = true;
  renderChildren(node, out);
  out.trimBack(0);
  if (budget.exhausted) return support::fail("paper section too large to render");
  cleanUp(out.text);
  return std::move(out.text);
}

// ---------------------------------------------------------------------------
// The functions by their own names

std::string markdownChildren(const Node* node) {
  Budget budget;
  auto markdown = renderSection(node, budget);
  return markdown ? std::move(markdown).value() : std::string();
}

namespace {
template <class Render>
std::string rendered(const Render& render) {
  Budget budget;
  Writer out(budget);
  render(out);
  return budget.exhausted ? std::string() : std::move(out.text);
}
}  // namespace

std::string childrenMD(const Node* node) {
  return rendered([&](Writer& out) { renderChildren(node, out); });
}

std::string renderMD(const Node* node) {
  return rendered([&](Writer& out) { renderNode(node, out); });
}

std::string tableMD(const Node* node) {
  return rendered([&](Writer& out) { renderTable(node, out); });
}

std::string inlineText(std::string_view text) {
  return rendered([&](Writer& out) { putInlineText(text, out); });
}

std::string escaped(std::string_view text) {
  return rendered([&](Writer& out) { out.putEscaped(text); });
}

std::string codeFence(std::string_view text) {
  size_t run = longestBacktickRun(text);
  return std::string(run < 2 ? 3 : run + 1, '`');
}

}  // namespace vesk::read
