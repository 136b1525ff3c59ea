#pragma once

#include <optional>
#include <string>
#include <utility>

namespace veldmark {

// The one shape of a failure in every room: its kind, an enum of the room's own for callers
// and tests that act on the case, and one line for the user that names the place (file, entry,
// fragment number, type, byte offset). A kind's enum whose first value is kNone makes a
// default Failure a success.
template <typename Kind>
struct Failure {
    Kind kind{};
    std::string message;

    bool ok() const requires requires { Kind::kNone; }
    { return kind == Kind::kNone; }
};

// What a step makes, or the failure that kept it from being made, returned by value (the
// compiler's library has no std::expected yet).
template <typename T, typename Kind>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure<Kind> failure) : failure_(std::move(failure)) {}

    bool ok() const { return value_.has_value(); }
    // What was made; only when ok().
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    // Why nothing was made; kind kNone when ok().
    const Failure<Kind>& failure() const { return failure_; }

private:
    std::optional<T> value_;
    Failure<Kind> failure_;
};

}  // namespace veldmark
