#include "support/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <variant>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/unicode.h"

namespace support::json {
namespace {

// ---------------------------------------------------------------------------
// Writer

// Counts the bytes it is given instead of keeping them: the writer runs once
// with a Counter to size its output and once more to write it, so that the
// output is allocated once.
class Counter {
 public:
  void push_back(char) { ++size_; }
  void append(std::string_view s) { size_ += s.size(); }
  void append(std::size_t n, char) { size_ += n; }
  Counter& operator+=(std::string_view s) {
    size_ += s.size();
    return *this;
  }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

// Whether c is written as something other than itself, or starts a UTF-8
// sequence that must be checked: controls, '"', '\\' and bytes from 0x80.
bool special(unsigned char c) { return c < 0x20 || c >= 0x80 || c == '"' || c == '\\'; }

// Index of the first byte at or after i for which special holds, or the size.
std::size_t nextSpecial(std::string_view s, std::size_t i) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; i + 16 <= s.size(); i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    // A signed comparison: bytes from 0x80 are negative, so below 0x20 too.
    __m128i hit = _mm_or_si128(_mm_cmplt_epi8(v, space),
                               _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < s.size() && !special(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// Length of the well-formed UTF-8 sequence at s[i] (whose first byte is 0x80
// or above) when it is written as it is, which is every one but U+2028 and
// U+2029; else 0. Agrees with unicode::sequenceLength on the rest.
std::size_t keptSequence(std::string_view s, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  const std::size_t left = s.size() - i;
  const auto continuation = [&](std::size_t k) { return (p[k] & 0xC0) == 0x80; };
  const unsigned char c = p[0];
  if (c < 0xC2) return 0;
  if (c <= 0xDF) return left >= 2 && continuation(1) ? 2 : 0;
  if (c <= 0xEF) {
    if (left < 3 || !continuation(1) || !continuation(2)) return 0;
    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F)) return 0;
    if (c == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) return 0;
    return 3;
  }
  if (c <= 0xF4) {
    if (left < 4 || !continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F)) return 0;
    return 4;
  }
  return 0;
}

// Writes s as a JSON string. Runs of bytes that stand for themselves
// (printable ASCII and well-formed UTF-8 other than U+2028 and U+2029) are
// appended in one piece.
template <class Out>
void writeString(Out& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t start = 0;  // first byte of the run not yet written
  std::size_t i = nextSpecial(s, 0);
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      if (std::size_t kept = keptSequence(s, i); kept != 0) {
        // Text that is not ASCII often goes on without ASCII in between.
        i += kept;
        if (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) i = nextSpecial(s, i);
        continue;
      }
      std::size_t n = unicode::sequenceLength(s.substr(i));
      out.append(s.substr(start, i - start));
      if (n == 0) {
        out.append(std::string_view("\xEF\xBF\xBD"));  // U+FFFD for one invalid byte
        ++i;
      } else {
        out.append(std::string_view(s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029"));
        i += 3;
      }
    } else {
      out.append(s.substr(start, i - start));
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
      }
      ++i;
    }
    start = i;
    i = nextSpecial(s, i);
  }
  out.append(s.substr(start));
  out.push_back('"');
}

// The shortest text that reads back to d, in ECMAScript's number-to-string
// layout: plain decimal for 0 and for magnitudes in [1e-6, 1e21), else one
// digit, an optional fraction and a signed exponent ("1e+21", "1.5e-7").
// Negative zero keeps its sign so that it reads back to the same value.
template <class Out>
void writeDouble(Out& out, double d) {
  if (d == 0) {
    out += std::signbit(d) ? "-0" : "0";
    return;
  }
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view expText = sci.substr(e + 1);
  if (expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

  const std::string_view all = digits;
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // d = 0.digits * 10^n
  if (k <= n && n <= 21) {
    out += all;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(all.substr(0, static_cast<std::size_t>(n)));
    out.push_back('.');
    out.append(all.substr(static_cast<std::size_t>(n)));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += all;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(all.substr(1));
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    out += std::to_string(std::abs(n - 1));
  }
}

// One open container on the writer's explicit stack.
struct Frame {
  const Value* value;
  std::size_t index = 0;
  Map::const_iterator it{};
};

// Writes into out: a std::string, or a Counter that only sizes the text.
template <class Out>
class Writer {
 public:
  Writer(Out& out, bool indented) : indented_(indented), out_(out) {}

  // Writes v without recursion; false when it holds a number JSON cannot
  // express (NaN or an infinity), which is then written as null.
  bool write(const Value& root) {
    open(root);
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      const Value& v = *top.value;
      if (const auto* list = v.as<List>()) {
        if (top.index < list->size()) {
          separator(top.index++);
          open((*list)[top.index - 1]);
          continue;
        }
      } else if (const auto* strings = v.as<StringList>()) {
        if (top.index < strings->size()) {
          separator(top.index++);
          writeString(out_, (*strings)[top.index - 1]);
          continue;
        }
      } else if (const auto* map = v.as<Map>()) {
        if (top.it != map->end()) {
          separator(top.index++);
          const auto& [key, child] = *top.it++;
          member(key);
          open(child);
          continue;
        }
      } else if (const auto* record = v.as<Record>()) {
        if (top.index < record->size()) {
          separator(top.index++);
          const auto& [key, child] = (*record)[top.index - 1];
          member(key);
          open(child);
          continue;
        }
      }
      bool object = v.is<Map>() || v.is<Record>();
      stack_.pop_back();
      newline();
      out_.push_back(object ? '}' : ']');
    }
    return ok_;
  }

 private:
  // Writes a scalar or an empty container, or opens a non-empty container.
  void open(const Value& v) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            out_ += "null";
          } else if constexpr (std::is_same_v<T, bool>) {
            out_ += x ? "true" : "false";
          } else if constexpr (std::is_same_v<T, Number>) {
            out_ += x.text;
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            char buf[24];
            auto r = std::to_chars(buf, buf + sizeof buf, x);
            out_.append(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
          } else if constexpr (std::is_same_v<T, double>) {
            if (std::isfinite(x)) {
              writeDouble(out_, x);
            } else {
              out_ += "null";
              ok_ = false;
            }
          } else if constexpr (std::is_same_v<T, std::string>) {
            writeString(out_, x);
          } else {
            constexpr bool object = std::is_same_v<T, Map> || std::is_same_v<T, Record>;
            if (x.empty()) {
              out_ += object ? "{}" : "[]";
            } else {
              out_.push_back(object ? '{' : '[');
              Frame frame{&v};
              if constexpr (std::is_same_v<T, Map>) frame.it = x.begin();
              stack_.push_back(frame);
            }
          }
        },
        v.data);
  }

  void separator(std::size_t index) {
    if (index > 0) out_.push_back(',');
    newline();
  }

  void member(const std::string& key) {
    writeString(out_, key);
    out_ += indented_ ? ": " : ":";
  }

  void newline() {
    if (!indented_) return;
    out_.push_back('\n');
    out_.append(2 * stack_.size(), ' ');
  }

  bool indented_;
  bool ok_ = true;
  Out& out_;
  std::vector<Frame> stack_;
};

// Hands the text it is given to a sink in pieces of about pieceSize bytes,
// or in one piece when the whole text is shorter. After the sink refuses a
// piece, nothing more is handed to it.
class Pieces {
 public:
  static constexpr std::size_t pieceSize = std::size_t{1} << 20;

  Pieces(const std::function<bool(std::string_view)>& sink, std::size_t total) : sink_(sink) {
    buffer_.reserve(std::min(total, pieceSize));
  }

  void push_back(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= pieceSize) flush();
  }
  void append(std::string_view s) {
    if (s.size() >= pieceSize) {
      flush();
      send(s);
      return;
    }
    buffer_.append(s);
    if (buffer_.size() >= pieceSize) flush();
  }
  void append(std::size_t n, char c) {
    while (n > 0) {
      const std::size_t k = std::min(n, pieceSize - std::min(pieceSize, buffer_.size()));
      buffer_.append(k, c);
      n -= k;
      if (buffer_.size() >= pieceSize) flush();
    }
  }
  Pieces& operator+=(std::string_view s) {
    append(s);
    return *this;
  }

  // Hands over what is left; false when the sink refused a piece.
  bool finish() {
    flush();
    return ok_;
  }

 private:
  void flush() {
    if (!buffer_.empty()) send(buffer_);
    buffer_.clear();
  }
  void send(std::string_view s) {
    if (ok_) ok_ = sink_(s);
  }

  const std::function<bool(std::string_view)>& sink_;
  std::string buffer_;
  bool ok_ = true;
};

// The length of the indented form with its final line feed, or the failure
// that keeps it from being printed.
Result<std::size_t> outputSize(const Value& value) {
  Counter counter;
  if (!Writer<Counter>(counter, true).write(value)) return fail("JSON cannot express NaN or infinity");
  if (counter.size() + 1 > maxOutputSize) return fail(std::string(tooLargeMessage));
  return counter.size() + 1;
}

// The text of value, followed by a line feed when asked; ok is false when
// the value holds a number JSON cannot express.
std::string encode(const Value& value, bool indented, bool finalNewline, bool& ok) {
  Counter counter;
  Writer<Counter>(counter, indented).write(value);
  std::string out;
  out.reserve(counter.size() + (finalNewline ? 1 : 0));
  ok = Writer<std::string>(out, indented).write(value);
  if (finalNewline) out.push_back('\n');
  return out;
}

// ---------------------------------------------------------------------------
// Reader

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of four hexadecimal digits at text[pos], or -1.
long hexQuad(std::string_view text, std::size_t pos) {
  if (text.size() - pos < 4) return -1;
  long value = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

// A strict reader of one JSON object. It keeps its open containers on an
// explicit stack (no recursion), refuses nesting deeper than maxDepth before
// opening a container, checks the UTF-8 of every string and works in one pass
// over the text.
class Reader {
 public:
  Reader(std::string_view text, Numbers numbers) : text_(text), numbers_(numbers) {}

  Result<Map> read() {
    skipWhiteSpace();
    if (atEnd() || text_[pos_] != '{') return fail("JSON text is not an object");
    ++pos_;
    stack_.emplace_back(true);
    bool opened = true;  // the top container has nothing in it yet
    for (;;) {
      skipWhiteSpace();
      if (atEnd()) return fail("unexpected end of JSON text");
      Frame& top = stack_.back();
      if (text_[pos_] == (top.object ? '}' : ']')) {
        ++pos_;
        if (stack_.size() == 1) break;
        close();
        opened = false;
        continue;
      }
      if (!opened) {
        if (text_[pos_] != ',') return fail("expected a comma or a closing bracket");
        ++pos_;
        skipWhiteSpace();
      }
      opened = false;
      if (top.object) {
        if (atEnd() || text_[pos_] != '"' || !readString(top.key)) return fail("expected a member name");
        skipWhiteSpace();
        if (atEnd() || text_[pos_] != ':') return fail("expected a colon");
        ++pos_;
        skipWhiteSpace();
      }
      if (atEnd()) return fail("unexpected end of JSON text");
      const char c = text_[pos_];
      if (c == '{' || c == '[') {
        if (stack_.size() >= static_cast<std::size_t>(maxDepth)) return fail("JSON nesting too deep");
        ++pos_;
        stack_.emplace_back(c == '{');
        opened = true;
        continue;
      }
      if (!scalar(top)) return fail(error_);
    }
    skipWhiteSpace();
    if (!atEnd()) return fail("unexpected data after the JSON object");
    return std::move(stack_.back().map);
  }

 private:
  // One open container: an object (map, and the name of the member being
  // read) or an array (list).
  struct Frame {
    explicit Frame(bool isObject) : object(isObject) {}
    bool object;
    Map map;
    List list;
    std::string key;
  };

  bool atEnd() const { return pos_ >= text_.size(); }

  void skipWhiteSpace() {
    while (pos_ < text_.size() && isWhiteSpace(text_[pos_])) ++pos_;
  }

  // Puts v into the top container: the last member of a name wins.
  void add(Frame& top, Value v) {
    if (top.object) {
      top.map.insert_or_assign(top.map.end(), std::move(top.key), std::move(v));
    } else {
      top.list.push_back(std::move(v));
    }
  }

  // Closes the top container, which is not the outermost, into its parent.
  void close() {
    Frame& done = stack_.back();
    Value v = done.object ? Value(std::move(done.map)) : Value(std::move(done.list));
    stack_.pop_back();
    add(stack_.back(), std::move(v));
  }

  // Reads a string, number or literal at pos_ into top; false with error_.
  bool scalar(Frame& top) {
    const char c = text_[pos_];
    if (c == '"') {
      std::string s;
      if (!readString(s)) return false;
      add(top, Value(std::move(s)));
      return true;
    }
    if (c == '-' || isDigit(c)) return readNumber(top);
    static constexpr std::pair<std::string_view, int> literals[] = {
        {"true", 1}, {"false", 0}, {"null", -1}};
    for (const auto& [word, kind] : literals) {
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        add(top, kind < 0 ? Value(nullptr) : Value(kind == 1));
        return true;
      }
    }
    error_ = "unexpected character";
    return false;
  }

  // Reads the string that starts with the quotation mark at pos_ into out.
  bool readString(std::string& out) {
    out.clear();
    ++pos_;
    std::size_t start = pos_;  // first byte not yet copied to out
    for (;;) {
      pos_ = nextSpecial(text_, pos_);
      if (atEnd()) {
        error_ = "unterminated string";
        return false;
      }
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        out.append(text_.substr(start, pos_ - start));
        ++pos_;
        return true;
      }
      if (c >= 0x80) {
        std::size_t n = unicode::sequenceLength(text_.substr(pos_));
        if (n == 0) {
          error_ = "invalid UTF-8 in a string";
          return false;
        }
        pos_ += n;
        continue;
      }
      if (c != '\\') {
        error_ = "control character in a string";
        return false;
      }
      out.append(text_.substr(start, pos_ - start));
      if (!escape(out)) {
        error_ = "invalid escape in a string";
        return false;
      }
      start = pos_;
    }
  }

  // Decodes the escape at pos_ (a backslash) onto out. A UTF-16 surrogate
  // escape that is not half of a high-low pair becomes U+FFFD.
  bool escape(std::string& out) {
    ++pos_;
    if (atEnd()) return false;
    const char c = text_[pos_++];
    switch (c) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default: return false;
    }
    long unit = hexQuad(text_, pos_);
    if (unit < 0) return false;
    pos_ += 4;
    char32_t code = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      long low = text_.substr(pos_, 2) == "\\u" ? hexQuad(text_, pos_ + 2) : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        pos_ += 6;
      } else {
        code = 0xFFFD;  // what follows is read on its own
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      code = 0xFFFD;
    }
    unicode::append(out, code);
    return true;
  }

  // Reads the number at pos_ into top: its text, or its value as a double.
  bool readNumber(Frame& top) {
    const std::size_t start = pos_;
    const auto digits = [&] {
      const std::size_t first = pos_;
      while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
      return pos_ > first;
    };
    if (text_[pos_] == '-') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '0') {
      ++pos_;
    } else if (!digits()) {
      error_ = "invalid number";
      return false;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) {
        error_ = "invalid number";
        return false;
      }
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) {
        error_ = "invalid number";
        return false;
      }
    }
    const std::string_view number = text_.substr(start, pos_ - start);
    if (numbers_ == Numbers::Literal) {
      add(top, Value(Number{std::string(number)}));
      return true;
    }
    double d = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), d);
    if (result.ec != std::errc() || result.ptr != number.data() + number.size()) {
      // from_chars reports a value too large and one so small that it
      // rounds to zero or a subnormal alike; strtod tells them apart (an
      // overflow is an infinity, an underflow is in range).
      d = std::strtod(std::string(number).c_str(), nullptr);
    }
    if (!std::isfinite(d)) {
      error_ = "number out of range";
      return false;
    }
    add(top, Value(d));
    return true;
  }

  std::string_view text_;
  Numbers numbers_;
  std::size_t pos_ = 0;
  std::vector<Frame> stack_;
  std::string error_;
};

}  // namespace

std::string encodeIndented(const Value& value) {
  bool ok = true;
  return encode(value, true, true, ok);
}

Result<std::string> encodeOutput(const Value& value) {
  Result<std::size_t> size = outputSize(value);
  if (!size) return std::move(size).takeError();
  std::string out;
  out.reserve(*size);
  Writer<std::string>(out, true).write(value);
  out.push_back('\n');
  return out;
}

Status writeOutput(const Value& value, const std::function<bool(std::string_view)>& sink,
                   bool& written) {
  Result<std::size_t> size = outputSize(value);
  if (!size) return std::move(size).takeError();
  Pieces pieces(sink, *size);
  Writer<Pieces>(pieces, true).write(value);
  pieces.push_back('\n');
  written = pieces.finish();
  return {};
}

std::string encodeCompact(const Value& value) {
  bool ok = true;
  return encode(value, false, false, ok);
}

Result<Map> readObject(std::string_view text, Numbers numbers) {
  return Reader(text, numbers).read();
}

}  // namespace support::json
