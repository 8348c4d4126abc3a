#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

// Runs the event loop until the task ends and returns its result, rethrowing
// what it threw. QCoro::waitFor never returns when the task throws (its loop
// is never told to quit), so tests that expect an error use this instead.
namespace detail {
template<typename T>
QCoro::Task<> captureTask(QCoro::Task<T> task, std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> *result,
                          std::exception_ptr *error) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result->emplace(true);
        } else {
            result->emplace(co_await std::move(task));
        }
    } catch (...) {
        *error = std::current_exception();
    }
}
}

template<typename T>
T awaitSync(QCoro::Task<T> &&task) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    QCoro::waitFor(detail::captureTask(std::move(task), &result, &error));
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}
