// Errors as values: every fallible operation returns a Result<T> or a Status
// carrying one user-visible message.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace support {

// Where in an input a failure lies, when it lies somewhere: a byte offset,
// and for a failure about one attribute of a tag, the byte offset where that
// attribute's name begins. Carried beside the message, so that a caller that
// holds the input can point at the place; the message itself never changes
// with it.
struct Place {
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t offset = none;
  std::size_t attribute = none;

  bool known() const { return offset != none; }
};

// One user-visible failure message, and where it lies when that is known.
struct Error {
  std::string message;
  Place place = {};
};

// Makes the failure `message`; converts to any Status or Result<T>.
inline Error fail(std::string message) { return Error{std::move(message), Place{}}; }
// The failure `message` about the input at `place`.
inline Error failAt(Place place, std::string message) { return Error{std::move(message), place}; }

// Success without a value, or one error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  // The failure message; empty when ok().
  const std::string& error() const { return error_ ? error_->message : noMessage(); }
  // Where the failure lies; unknown when ok() or when it has no place.
  const Place& place() const { return error_ ? error_->place : noPlace(); }

  // The error, for passing it on unchanged: copied from an lvalue, moved out
  // of an rvalue. A success has no error to pass on: taken from one, the
  // error is "internal error", so that a slip never yields a failure without
  // a message.
  Error takeError() const& { return error_ ? *error_ : internalError(); }
  Error takeError() && { return error_ ? std::move(*error_) : internalError(); }

 private:
  static const std::string& noMessage() {
    static const std::string empty;
    return empty;
  }
  static const Place& noPlace() {
    static const Place none;
    return none;
  }
  static Error internalError() { return Error{"internal error", Place{}}; }

  std::optional<Error> error_;
};

// A value of type T, or one error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  // The value made in place from args.
  template <class... Args>
  explicit Result(std::in_place_t, Args&&... args) : state_(std::in_place_index<0>, std::forward<Args>(args)...) {}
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
  const Place& place() const { return std::get<1>(state_).place; }
  // The error, for passing it on unchanged: copied from an lvalue, moved out
  // of an rvalue (`return std::move(r).takeError();`).
  Error takeError() const& { return std::get<1>(state_); }
  Error takeError() && { return std::get<1>(std::move(state_)); }
  Status status() const { return ok() ? Status() : Status(takeError()); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace support
