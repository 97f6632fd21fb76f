// The JSON writer: the indented text of result objects, in one piece or
// handed out in pieces, and the compact text of request payloads.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "support/json.h"
#include "support/byte_counter.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace support::json {
namespace {

// Length of the UTF-8 sequence at s[i] (whose first byte is 0x80 or above)
// when it is written as it is: a well-formed one other than U+2028 and
// U+2029, which are escaped; else 0.
std::size_t keptSequence(std::string_view s, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  const std::size_t n = unicode::sequenceLength(p, s.size() - i);
  if (n == 3 && p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) return 0;
  return n;
}

// Writes s as a JSON string. Runs of bytes that stand for themselves
// (printable ASCII and well-formed UTF-8 other than U+2028 and U+2029) are
// appended in one piece.
template <class Out>
void writeString(Out& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t start = 0;  // first byte of the run not yet written
  std::size_t i = StringSpecial::find(s, 0);
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      if (std::size_t kept = keptSequence(s, i); kept != 0) {
        // Text that is not ASCII often goes on without ASCII in between.
        i += kept;
        if (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) i = StringSpecial::find(s, i);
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
    i = StringSpecial::find(s, i);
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

// One open container on the writer's explicit stack: a container Value, or
// (decoded != nullptr) the array or object at token node of a decoded text.
struct Frame {
  const Value* value = nullptr;
  std::size_t index = 0;
  Map::const_iterator it{};
  const DecodedText* decoded = nullptr;
  std::uint32_t node = 0;
  std::uint32_t next = 0;  // a decoded array's next element
};

enum class Layout { Indented, Compact };

// Writes into out: a std::string, a ByteCounter that only sizes the text,
// or Pieces.
template <class Out>
class Writer {
 public:
  Writer(Out& out, Layout layout) : indented_(layout == Layout::Indented), out_(out) {}

  // Writes v without recursion; false when it holds a number JSON cannot
  // express (NaN or an infinity), which is then written as null.
  bool write(const Value& root) {
    open(root);
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.decoded != nullptr) {
        if (nextDecoded(top)) continue;
        const bool object = top.decoded->kind(top.node) == Decoded::Kind::Object;
        stack_.pop_back();
        newline();
        out_.push_back(object ? '}' : ']');
        continue;
      }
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
          } else if constexpr (std::is_same_v<T, Decoded>) {
            openDecoded(x.text(), x.node());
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

  // Writes a decoded scalar or empty container, or opens a decoded container.
  void openDecoded(const DecodedText& text, std::uint32_t node) {
    switch (text.kind(node)) {
      case Decoded::Kind::String:
        writeString(out_, text.bytes(node));
        return;
      case Decoded::Kind::Array:
      case Decoded::Kind::Object: {
        const bool object = text.kind(node) == Decoded::Kind::Object;
        if (text.end(node) == node + 1) {
          out_ += object ? "{}" : "[]";
          return;
        }
        out_.push_back(object ? '{' : '[');
        Frame frame;
        frame.decoded = &text;
        frame.node = node;
        frame.next = node + 1;
        stack_.push_back(frame);
        return;
      }
      default:  // numbers and literals as received
        out_ += text.bytes(node);
    }
  }

  // Opens or writes the next member or element of a decoded container;
  // false once there is none.
  bool nextDecoded(Frame& top) {
    const DecodedText& text = *top.decoded;
    const std::uint32_t node = top.node;
    if (text.kind(node) == Decoded::Kind::Object) {
      if (top.index == text.memberCount(node)) return false;
      const std::uint32_t name = text.memberName(node, top.index);
      separator(top.index++);
      member(text.bytes(name));
      openDecoded(text, name + 1);
      return true;
    }
    if (top.next == text.end(node)) return false;
    separator(top.index++);
    const std::uint32_t element = top.next;
    top.next = text.end(element);
    openDecoded(text, element);
    return true;
  }

  void separator(std::size_t index) {
    if (index > 0) out_.push_back(',');
    newline();
  }

  void member(std::string_view key) {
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
  ByteCounter counter;
  if (!Writer<ByteCounter>(counter, Layout::Indented).write(value))
    return fail("JSON cannot express NaN or infinity");
  if (counter.size() + 1 > maxOutputSize) return fail(std::string(tooLargeMessage));
  return counter.size() + 1;
}

enum class FinalNewline { No, Yes };

std::string encode(const Value& value, Layout layout, FinalNewline newline) {
  return writtenOnce([&](auto& out) {
    Writer<std::remove_reference_t<decltype(out)>>(out, layout).write(value);
    if (newline == FinalNewline::Yes) out.push_back('\n');
  });
}

}  // namespace

std::string encodeIndented(const Value& value) {
  return encode(value, Layout::Indented, FinalNewline::Yes);
}

Status writeOutput(const Value& value, const std::function<bool(std::string_view)>& sink,
                   bool& written) {
  Result<std::size_t> size = outputSize(value);
  if (!size) return std::move(size).takeError();
  Pieces pieces(sink, *size);
  Writer<Pieces>(pieces, Layout::Indented).write(value);
  pieces.push_back('\n');
  written = pieces.finish();
  return {};
}

std::string encodeCompact(const Value& value) {
  return encode(value, Layout::Compact, FinalNewline::No);
}

}  // namespace support::json
