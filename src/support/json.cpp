#include "support/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <variant>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/unicode.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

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

// Replaces the three-byte forms of UTF-16 surrogates, which an escape such as
// "\udc00" without its pair decodes to, by U+FFFD.
std::string cleanString(const char* s, std::size_t length) {
  std::string text(s, length);
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == '\xED' && static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
      text.replace(i, 3, "\xEF\xBF\xBD");
      i += 2;
    }
  }
  return text;
}

class Builder {
 public:
  explicit Builder(Numbers numbers) : numbers_(numbers) {}

  bool Null() { return add(Value(nullptr)); }
  bool Bool(bool b) { return add(Value(b)); }
  // Numbers arrive as text (kParseNumbersAsStringsFlag); the typed callbacks
  // are never used.
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
    if (numbers_ == Numbers::Literal) return add(Value(Number{std::string(s, length)}));
    // s is NUL-terminated; strtod rounds correctly and reports overflow as an
    // infinity (an underflow becomes zero or a subnormal, as elsewhere).
    double d = std::strtod(std::string(s, length).c_str(), nullptr);
    if (!std::isfinite(d)) {
      error_ = "number out of range";
      return false;
    }
    return add(Value(d));
  }
  bool String(const char* s, rapidjson::SizeType length, bool) {
    return add(Value(cleanString(s, length)));
  }
  bool Key(const char* s, rapidjson::SizeType length, bool) {
    stack_.back().key = cleanString(s, length);
    return true;
  }
  bool StartObject() { return open(Value(Map{})); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(Value(List{})); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  bool done() const { return done_; }
  Map takeRoot() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Value value;
    std::string key;
  };

  bool open(Value container) {
    if (stack_.empty() && (done_ || !container.is<Map>())) {
      error_ = "JSON text is not an object";
      return false;
    }
    if (stack_.size() >= static_cast<std::size_t>(maxDepth)) {
      error_ = "JSON nesting too deep";
      return false;
    }
    stack_.emplace_back();
    stack_.back().value = std::move(container);
    return true;
  }

  bool close() {
    Value v = std::move(stack_.back().value);
    stack_.pop_back();
    if (stack_.empty()) {
      root_ = std::move(*v.as<Map>());
      done_ = true;
      return true;
    }
    return add(std::move(v));
  }

  bool add(Value v) {
    if (stack_.empty()) {
      error_ = "JSON text is not an object";
      return false;
    }
    Frame& top = stack_.back();
    if (auto* map = top.value.as<Map>()) {
      auto it = map->find(top.key);
      if (it != map->end()) {
        it->second = std::move(v);  // duplicate key: the last one wins
      } else {
        map->emplace(std::move(top.key), std::move(v));
      }
    } else {
      top.value.as<List>()->push_back(std::move(v));
    }
    return true;
  }

  Numbers numbers_;
  std::vector<Frame> stack_;
  Map root_;
  bool done_ = false;
  std::string error_;
};

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string encodeIndented(const Value& value) {
  bool ok = true;
  return encode(value, true, true, ok);
}

Result<std::string> encodeOutput(const Value& value) {
  bool ok = true;
  std::string out = encode(value, true, true, ok);
  if (!ok) return fail("JSON cannot express NaN or infinity");
  return out;
}

std::string encodeCompact(const Value& value) {
  bool ok = true;
  return encode(value, false, false, ok);
}

Result<Map> readObject(std::string_view text, Numbers numbers) {
  constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                             rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  Builder builder(numbers);
  rapidjson::ParseResult result = reader.Parse<flags>(stream, builder);
  if (!result || !builder.done()) {
    if (!builder.error().empty()) return fail(builder.error());
    return fail(std::string("invalid JSON: ") + rapidjson::GetParseError_En(result.Code()));
  }
  for (std::size_t i = stream.Tell(); i < text.size(); ++i) {
    if (!isWhiteSpace(text[i])) return fail("unexpected data after the JSON object");
  }
  return builder.takeRoot();
}

}  // namespace support::json
