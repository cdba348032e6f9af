#pragma once
// A value or an error, with early-return helpers. g++ 12 has no <expected> and
// clang 14 cannot use libstdc++'s, so the core carries this small one.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace mirrovane {

template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
    return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Expected {
public:
    using value_type = T;
    using error_type = E;

    template <class U = T,
              class = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Expected>>>
    Expected(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}

    template <class G, class = std::enable_if_t<std::is_constructible_v<E, G&&>>>
    Expected(Unexpected<G>&& failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    template <class G, class = std::enable_if_t<std::is_constructible_v<E, const G&>>>
    Expected(const Unexpected<G>& failure) : state_(std::in_place_index<1>, failure.error) {}

    bool has_value() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & {
        assert(has_value());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(state_));
    }

    E& error() & {
        assert(!has_value());
        return std::get<1>(state_);
    }
    const E& error() const& {
        assert(!has_value());
        return std::get<1>(state_);
    }
    E&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(state_));
    }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Expected() = default;

    template <class G, class = std::enable_if_t<std::is_constructible_v<E, G&&>>>
    Expected(Unexpected<G>&& failure) : error_(std::move(failure.error)), failed_(true) {}

    template <class G, class = std::enable_if_t<std::is_constructible_v<E, const G&>>>
    Expected(const Unexpected<G>& failure) : error_(failure.error), failed_(true) {}

    bool has_value() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return has_value(); }
    void value() const { assert(has_value()); }

    E& error() & {
        assert(failed_);
        return error_;
    }
    const E& error() const& {
        assert(failed_);
        return error_;
    }
    E&& error() && {
        assert(failed_);
        return std::move(error_);
    }

private:
    E error_{};
    bool failed_ = false;
};

// Drops a result on purpose. `reason` says why its failure may pass unnoticed
// ("best effort: ..."), so an intended drop reads differently from a result
// someone forgot, and a search for ignore_failure lists every such decision.
template <class T, class E>
void ignore_failure([[maybe_unused]] const Expected<T, E>& result, [[maybe_unused]] const char* reason) {}

// The same for a step that returns only whether it succeeded.
template <class B>
requires std::is_same_v<B, bool>
void ignore_failure([[maybe_unused]] B succeeded, [[maybe_unused]] const char* reason) {}

}  // namespace mirrovane

#define MIRROVANE_CONCAT_INNER(a, b) a##b
#define MIRROVANE_CONCAT(a, b) MIRROVANE_CONCAT_INNER(a, b)

// Returns the error of `expr` from the enclosing function, converted to its
// result type; otherwise continues.
#define TRY(expr)                                                                         \
    do {                                                                                  \
        auto&& try_result_ = (expr);                                                      \
        if (!try_result_) return ::mirrovane::unexpected(std::move(try_result_).error()); \
    } while (false)

// Declares `lhs` (for example `auto value`) from the value of `expr`, or returns
// its error from the enclosing function.
// NOLINTBEGIN(bugprone-macro-parentheses): `lhs` is a declaration, not an expression
#define TRY_ASSIGN(lhs, expr)                                                                       \
    auto&& MIRROVANE_CONCAT(try_result_, __LINE__) = (expr);                                        \
    if (!MIRROVANE_CONCAT(try_result_, __LINE__))                                                   \
        return ::mirrovane::unexpected(std::move(MIRROVANE_CONCAT(try_result_, __LINE__)).error()); \
    lhs = std::move(MIRROVANE_CONCAT(try_result_, __LINE__)).value()
// NOLINTEND(bugprone-macro-parentheses)
