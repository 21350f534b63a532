#pragma once

#include <string>
#include <utility>
#include <variant>

namespace dunefold::util {

/// The message of an operation that failed.
struct Error {
    std::string message;
};

/// Either a value or the message that says why there is none.
template <typename T>
class Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    [[nodiscard]] const T& value() const& { return std::get<0>(m_state); }
    [[nodiscard]] T& value() & { return std::get<0>(m_state); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(m_state)); }
    [[nodiscard]] const std::string& error() const { return std::get<1>(m_state).message; }

private:
    std::variant<T, Error> m_state;
};

/// Success, or the message of a failure.
using Status = Result<std::monostate>;

inline Status success() { return Status(std::monostate{}); }
inline Error failure(std::string message) { return Error{std::move(message)}; }

}  // namespace dunefold::util
