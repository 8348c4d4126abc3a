#pragma once

#include "ai/AIError.h"
#include "support/AwaitSync.h"

#include <gtest/gtest.h>

#include <optional>

// The value of a generation that must succeed (a failure fails the test).
template <typename T>
T valueOf(QCoro::Task<T> task) {
    try {
        return awaitSync(std::move(task));
    } catch (const AIError &error) {
        ADD_FAILURE() << "generation failed: " << error.description().toStdString();
        return T{};
    }
}

// The error of a generation that must fail; none when it succeeded.
template <typename T>
std::optional<AIError> errorOf(QCoro::Task<T> task) {
    try {
        awaitSync(std::move(task));
        return std::nullopt;
    } catch (const AIError &error) {
        return error;
    }
}
