// The dynamic JSON-like value shared by the result objects, the configuration,
// service answers and paper metadata.
#pragma once

#include <cstdint>
#include <map>
#include <string>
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

struct Value {
  using Data = std::variant<std::nullptr_t, bool, Number, std::int64_t, double,
                            std::string, List, StringList, Map, Record>;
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
