// The dynamic JSON-like value shared by the result objects, the configuration,
// service answers and paper metadata, and the compact form of a decoded JSON
// text that service answers keep.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace support {

struct Value;

// A JSON number kept as the exact text it was received in.
struct Number {
  std::string text;
  bool operator==(const Number&) const = default;
};

using List = std::vector<Value>;
using StringList = std::vector<std::string>;
// Keys compare by bytes (char_traits<char> compares as unsigned char), which is
// the order in which maps are written.
using Map = std::map<std::string, Value, std::less<>>;
// A record whose fields are written in their declared order.
using Record = std::vector<std::pair<std::string, Value>>;

// A JSON text decoded compactly: its values as one array of tokens in the
// order of the text, their bytes left in the received buffer (strings
// decoded in place, numbers as received), and each object's members listed
// once in key order. Built by json::decode; read through Decoded.
struct DecodedText {
  enum class Kind : std::uint8_t { Null, False, True, Number, String, Array, Object };
  // One value. info holds the kind in its top three bits and below them the
  // byte length (numbers, strings and literals) or the index of the token
  // after the value's last descendant (arrays and objects). start is the
  // offset of the bytes in text, or, for an object, its entry in members.
  struct Token {
    std::uint32_t start;
    std::uint32_t info;
  };
  static constexpr unsigned kindShift = 29;
  static constexpr std::uint32_t payloadMask = (std::uint32_t{1} << kindShift) - 1;

  std::string text;
  std::vector<Token> tokens;
  // Per object: its member count, then the token index of each member's
  // name in byte order of the names (the value token follows its name);
  // of repeated names only the last member is listed.
  std::vector<std::uint32_t> members;

  // The same questions as Decoded's, about the token at index node.
  Kind kind(std::uint32_t node) const { return static_cast<Kind>(tokens[node].info >> kindShift); }
  bool container(std::uint32_t node) const {
    return kind(node) == Kind::Array || kind(node) == Kind::Object;
  }
  std::uint32_t end(std::uint32_t node) const {
    return container(node) ? tokens[node].info & payloadMask : node + 1;
  }
  std::string_view bytes(std::uint32_t node) const {
    if (container(node)) return {};
    return std::string_view(text).substr(tokens[node].start, tokens[node].info & payloadMask);
  }
  std::size_t memberCount(std::uint32_t node) const {
    return kind(node) == Kind::Object ? members[tokens[node].start] : 0;
  }
  // The token of the name of an object's member at position i in key order.
  std::uint32_t memberName(std::uint32_t node, std::size_t i) const {
    return members[tokens[node].start + 1 + i];
  }
};

// One value of a decoded text, sharing the text with the other values taken
// from it. Copies are cheap; the text lives as long as any of them.
class Decoded {
 public:
  using Kind = DecodedText::Kind;

  Decoded(std::shared_ptr<const DecodedText> text, std::uint32_t node)
      : text_(std::move(text)), node_(node) {}

  Kind kind() const { return text_->kind(node_); }
  // The decoded bytes of a string, or the text of a number or literal.
  std::string_view bytes() const { return text_->bytes(node_); }
  bool isString(std::string_view expected) const {
    return kind() == Kind::String && bytes() == expected;
  }
  // The number of elements of an array or members of an object; else 0.
  std::size_t size() const;
  // The elements of an array in order; empty for any other value.
  std::vector<Decoded> elements() const;
  // An object's name and value at position i of its members in key order.
  std::string_view key(std::size_t i) const;
  Decoded value(std::size_t i) const;
  // The value of an object's member, or nothing.
  std::optional<Decoded> member(std::string_view name) const;

  const DecodedText& text() const { return *text_; }
  std::uint32_t node() const { return node_; }
  // The index of the token after this value and its descendants.
  std::uint32_t end() const { return text_->end(node_); }

  // Equal values: the same JSON value, compared without recursion.
  friend bool operator==(const Decoded& a, const Decoded& b);

 private:
  std::shared_ptr<const DecodedText> text_;
  std::uint32_t node_;
};

struct Value {
  using Data = std::variant<std::nullptr_t, bool, Number, std::int64_t, double,
                            std::string, List, StringList, Map, Record, Decoded>;
  Data data;

  Value() : data(nullptr) {}
  Value(std::nullptr_t) : data(nullptr) {}
  Value(bool b) : data(b) {}
  Value(Number n) : data(std::move(n)) {}
  Value(std::int64_t i) : data(i) {}
  Value(int i) : data(std::int64_t{i}) {}
  Value(double d) : data(d) {}
  Value(std::string s) : data(std::move(s)) {}
  Value(const char* s) : data(std::string(s)) {}
  Value(List l) : data(std::move(l)) {}
  Value(StringList l) : data(std::move(l)) {}
  Value(Map m) : data(std::move(m)) {}
  Value(Record r) : data(std::move(r)) {}
  Value(Decoded d) : data(std::move(d)) {}

  // Copies nested containers without recursion (see value.cpp).
  Value(const Value& other);
  Value(Value&&) noexcept = default;
  Value& operator=(const Value& other);
  Value& operator=(Value&&) noexcept = default;
  // Destroys nested containers without recursion (see value.cpp), so that a
  // deeply nested value cannot exhaust the stack.
  ~Value();

  template <class T>
  bool is() const { return std::holds_alternative<T>(data); }
  template <class T>
  const T* as() const { return std::get_if<T>(&data); }
  template <class T>
  T* as() { return std::get_if<T>(&data); }

  // Compares without recursion.
  bool operator==(const Value& other) const;
};

}  // namespace support
