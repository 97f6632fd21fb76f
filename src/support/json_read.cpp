// The strict JSON reader: one object decoded into a compact token array over
// its own text, and that text turned into a Map where a Value is wanted.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json.h"
#include "support/text.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace support::json {
namespace {

using Kind = DecodedText::Kind;

// The four bytes JSON allows between tokens; not Unicode's White_Space.
bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The value of four hexadecimal digits at text[pos], or -1.
long hexQuad(std::string_view text, std::size_t pos) {
  if (text.size() - pos < 4) return -1;
  long value = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

std::uint32_t info(Kind kind, std::size_t payload) {
  return static_cast<std::uint32_t>(static_cast<std::uint32_t>(kind) << DecodedText::kindShift) |
         static_cast<std::uint32_t>(payload);
}

// A strict reader of one JSON object, or of a sequence of values, into out's
// tokens. It keeps its open
// containers on an explicit stack (no recursion), refuses nesting deeper
// than maxDepth before opening a container, checks the UTF-8 of every string
// and works in one pass over the text, writing each string's decoded bytes
// over its own text (no escape is shorter than what it stands for).
class Reader {
 public:
  explicit Reader(DecodedText& out) : out_(out), text_(out.text) {}

  // One JSON object and nothing after it but white space.
  Status read() {
    if (Status s = start(); !s) return s;
    skipSpace();
    if (atEnd() || text_[pos_] != '{') return failAt({pos_}, "JSON text is not an object");
    if (Status s = value(); !s) return s;
    skipSpace();
    if (!atEnd()) return failAt({pos_}, "unexpected data after the JSON object");
    return {};
  }

  // Values of any kind one after another, white space around and between
  // them; the token of each goes to firsts.
  Status readSequence(std::vector<std::uint32_t>& firsts) {
    if (Status s = start(); !s) return s;
    for (skipSpace(); !atEnd(); skipSpace()) {
      firsts.push_back(static_cast<std::uint32_t>(out_.tokens.size()));
      if (Status s = value(); !s) return s;
    }
    return {};
  }

 private:
  Status start() {
    if (text_.size() > DecodedText::payloadMask) return failAt({pos_}, "JSON text too long");
    // Every token takes two bytes of text at least (a value and the comma
    // or bracket after it, or the space between two values); pages reserved
    // and never used cost nothing.
    out_.tokens.reserve(text_.size() / 2 + 2);
    return {};
  }

  // Reads the value that starts at pos_ with all it holds.
  Status value() {
    const char first = text_[pos_];
    if (first != '{' && first != '[') {
      if (!scalar()) return failAt({pos_}, error_);
      return {};
    }
    ++pos_;
    open(first == '{' ? Kind::Object : Kind::Array);
    bool opened = true;  // the top container has nothing in it yet
    for (;;) {
      skipSpace();
      if (atEnd()) return failAt({pos_}, "unexpected end of JSON text");
      const Open& top = stack_.back();
      if (text_[pos_] == (top.object ? '}' : ']')) {
        ++pos_;
        close();
        if (stack_.empty()) return {};
        opened = false;
        continue;
      }
      if (!opened) {
        if (text_[pos_] != ',') return failAt({pos_}, "expected a comma or a closing bracket");
        ++pos_;
        skipSpace();
      }
      opened = false;
      if (top.object) {
        if (atEnd() || text_[pos_] != '"' || !readString()) return failAt({pos_}, "expected a member name");
        pending_.push_back(static_cast<std::uint32_t>(out_.tokens.size() - 1));
        skipSpace();
        if (atEnd() || text_[pos_] != ':') return failAt({pos_}, "expected a colon");
        ++pos_;
        skipSpace();
      }
      if (atEnd()) return failAt({pos_}, "unexpected end of JSON text");
      const char c = text_[pos_];
      if (c == '{' || c == '[') {
        if (stack_.size() >= static_cast<std::size_t>(maxDepth)) return failAt({pos_}, "JSON nesting too deep");
        ++pos_;
        open(c == '{' ? Kind::Object : Kind::Array);
        opened = true;
        continue;
      }
      if (!scalar()) return failAt({pos_}, error_);
    }
  }

  // One open container: its token, and for an object where its names start
  // in pending_.
  struct Open {
    std::uint32_t token;
    std::uint32_t mark;
    bool object;
  };

  bool atEnd() const { return pos_ >= text_.size(); }

  void skipSpace() {
    while (pos_ < text_.size() && isJSONSpace(text_[pos_])) ++pos_;
  }

  void token(Kind kind, std::size_t start, std::size_t length) {
    out_.tokens.push_back({static_cast<std::uint32_t>(start), info(kind, length)});
  }

  void open(Kind kind) {
    stack_.push_back({static_cast<std::uint32_t>(out_.tokens.size()),
                      static_cast<std::uint32_t>(pending_.size()), kind == Kind::Object});
    token(kind, 0, 0);
  }

  // Ends the top container: its token learns where its descendants end, and
  // an object lists its members by name, the last of equal names winning.
  void close() {
    const Open done = stack_.back();
    stack_.pop_back();
    auto& t = out_.tokens[done.token];
    if (!done.object) {
      t.info = info(Kind::Array, out_.tokens.size());
      return;
    }
    t.info = info(Kind::Object, out_.tokens.size());
    t.start = static_cast<std::uint32_t>(out_.members.size());
    const auto first = pending_.begin() + done.mark;
    const auto name = [this](std::uint32_t k) { return out_.bytes(k); };
    std::stable_sort(first, pending_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return name(a) < name(b); });
    const std::size_t count = out_.members.size();
    out_.members.push_back(0);
    for (auto it = first; it != pending_.end(); ++it) {
      if (it + 1 != pending_.end() && name(*(it + 1)) == name(*it)) continue;
      out_.members.push_back(*it);
    }
    out_.members[count] = static_cast<std::uint32_t>(out_.members.size() - count - 1);
    pending_.erase(first, pending_.end());
  }

  // Reads a string, number or literal at pos_; false with error_.
  bool scalar() {
    const char c = text_[pos_];
    if (c == '"') return readString();
    if (c == '-' || isDigit(c)) return readNumber();
    static constexpr std::pair<std::string_view, Kind> literals[] = {
        {"true", Kind::True}, {"false", Kind::False}, {"null", Kind::Null}};
    for (const auto& [word, kind] : literals) {
      if (std::string_view(text_).substr(pos_, word.size()) == word) {
        token(kind, pos_, word.size());
        pos_ += word.size();
        return true;
      }
    }
    error_ = "unexpected character";
    return false;
  }

  // Reads the string that starts with the quotation mark at pos_ into a
  // token; its decoded bytes are written from its first byte on.
  bool readString() {
    ++pos_;
    const std::size_t start = pos_;
    std::size_t written = pos_;  // end of the decoded bytes
    std::size_t run = pos_;      // first byte of the text not yet decoded
    const auto keep = [&] {
      if (written != run) std::memmove(text_.data() + written, text_.data() + run, pos_ - run);
      written += pos_ - run;
    };
    for (;;) {
      pos_ = StringSpecial::find(text_, pos_);
      if (atEnd()) {
        error_ = "unterminated string";
        return false;
      }
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        keep();
        ++pos_;
        token(Kind::String, start, written - start);
        return true;
      }
      if (c >= 0x80) {
        std::size_t n = unicode::sequenceLength(std::string_view(text_).substr(pos_));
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
      keep();
      std::string decoded;  // at most four bytes: no allocation
      if (!escape(decoded)) {
        error_ = "invalid escape in a string";
        return false;
      }
      std::memcpy(text_.data() + written, decoded.data(), decoded.size());
      written += decoded.size();
      run = pos_;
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
      long low = text_.compare(pos_, 2, "\\u") == 0 ? hexQuad(text_, pos_ + 2) : -1;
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

  // Reads the number at pos_ into a token holding its text.
  bool readNumber() {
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
    token(Kind::Number, start, pos_ - start);
    return true;
  }

  DecodedText& out_;
  std::string& text_;
  std::size_t pos_ = 0;
  std::vector<Open> stack_;
  std::vector<std::uint32_t> pending_;  // names of the open objects' members
  std::string error_;
};

// The value of a number's text as a double, or nothing when it is outside
// the double range.
std::optional<double> toDouble(std::string_view number) {
  double d = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), d);
  if (result.ec != std::errc() || result.ptr != number.data() + number.size()) {
    // from_chars reports a value too large and one so small that it rounds
    // to zero or a subnormal alike; strtod tells them apart (an overflow is
    // an infinity, an underflow is in range).
    d = std::strtod(std::string(number).c_str(), nullptr);
  }
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// The Value of a decoded object, built without recursion. With
// Numbers::Float every number counts, even one a later member of the same
// name replaces.
Result<Map> toMap(const DecodedText& text, Numbers numbers) {
  if (numbers == Numbers::Float) {
    for (std::uint32_t i = 0; i < text.tokens.size(); ++i) {
      if (text.kind(i) == Kind::Number && !toDouble(text.bytes(i))) return failAt({text.tokens[i].start}, "number out of range");
    }
  }
  Value root{Map{}};
  std::vector<std::pair<Value*, std::uint32_t>> work{{&root, 0}};
  while (!work.empty()) {
    auto [target, node] = work.back();
    work.pop_back();
    switch (text.kind(node)) {
      case Kind::Null: *target = nullptr; break;
      case Kind::False: *target = false; break;
      case Kind::True: *target = true; break;
      case Kind::String: *target = std::string(text.bytes(node)); break;
      case Kind::Number:
        if (numbers == Numbers::Literal) {
          *target = Number{std::string(text.bytes(node))};
        } else {
          *target = toDouble(text.bytes(node)).value_or(0);
        }
        break;
      case Kind::Array: {
        List list;
        for (std::uint32_t i = node + 1; i < text.end(node); i = text.end(i)) list.emplace_back();
        *target = std::move(list);
        auto& filled = *target->as<List>();
        std::uint32_t element = node + 1;
        for (Value& v : filled) {
          work.emplace_back(&v, element);
          element = text.end(element);
        }
        break;
      }
      case Kind::Object: {
        *target = Map{};
        auto& map = *target->as<Map>();
        for (std::size_t i = 0; i < text.memberCount(node); ++i) {
          const std::uint32_t name = text.memberName(node, i);
          auto it = map.emplace_hint(map.end(), std::string(text.bytes(name)), Value());
          work.emplace_back(&it->second, name + 1);
        }
        break;
      }
    }
  }
  return std::move(*root.as<Map>());
}

}  // namespace

Result<Decoded> decode(std::string text) {
  auto decoded = std::make_shared<DecodedText>();
  decoded->text = std::move(text);
  if (Status read = Reader(*decoded).read(); !read) return std::move(read).takeError();
  return Decoded(std::move(decoded), 0);
}

Result<std::vector<Decoded>> decodeSequence(std::string text) {
  auto decoded = std::make_shared<DecodedText>();
  decoded->text = std::move(text);
  std::vector<std::uint32_t> firsts;
  if (Status read = Reader(*decoded).readSequence(firsts); !read) return std::move(read).takeError();
  std::shared_ptr<const DecodedText> shared = std::move(decoded);
  std::vector<Decoded> values;
  values.reserve(firsts.size());
  for (std::uint32_t first : firsts) values.emplace_back(shared, first);
  return values;
}

Result<Map> readObject(std::string_view text, Numbers numbers, MemberOffsets* offsets) {
  DecodedText decoded;
  decoded.text = std::string(text);
  if (Status read = Reader(decoded).read(); !read) return std::move(read).takeError();
  if (offsets != nullptr) {
    // A string's bytes are decoded over its own text from its first byte
    // on, so a name token starts one past its quotation mark.
    for (std::size_t i = 0; i < decoded.memberCount(0); ++i) {
      const std::uint32_t name = decoded.memberName(0, i);
      const std::string key(decoded.bytes(name));
      offsets->emplace_back(key, decoded.tokens[name].start - 1);
      const std::uint32_t value = name + 1;
      for (std::size_t j = 0; j < decoded.memberCount(value); ++j) {
        const std::uint32_t inner = decoded.memberName(value, j);
        offsets->emplace_back(key + "." + std::string(decoded.bytes(inner)), decoded.tokens[inner].start - 1);
      }
    }
  }
  return toMap(decoded, numbers);
}

}  // namespace support::json
