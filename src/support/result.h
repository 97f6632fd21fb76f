// Errors as values: every fallible operation returns a Result<T> or a Status
// carrying one user-visible message.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace support {

// One user-visible failure message.
struct Error {
  std::string message;
};

// Makes the failure `message`; converts to any Status or Result<T>.
inline Error fail(std::string message) { return Error{std::move(message)}; }

// Success without a value, or one error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : failed_(true), message_(std::move(error.message)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return !failed_; }
  // The failure message; empty when ok().
  const std::string& error() const { return message_; }

  // The error, for passing it on unchanged: copied from an lvalue, moved out
  // of an rvalue.
  Error takeError() const& { return Error{message_}; }
  Error takeError() && { return Error{std::move(message_)}; }

 private:
  bool failed_ = false;
  std::string message_;
};

// A value of type T, or one error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}
  // A Status does not convert: a successful one would become a failure
  // without a message. Pass a failure on with
  // `if (!s) return std::move(s).takeError();`.
  Result(Status) = delete;

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(state_).message; }
  // The error, for passing it on unchanged: copied from an lvalue, moved out
  // of an rvalue (`return std::move(r).takeError();`).
  Error takeError() const& { return std::get<1>(state_); }
  Error takeError() && { return std::get<1>(std::move(state_)); }
  Status status() const { return ok() ? Status() : Status(takeError()); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace support
