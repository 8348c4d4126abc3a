#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Runs work the window doesn't need yet one step a turn of the event loop,
// so that no turn holds the window for more than its step.
namespace IdleTurns {

namespace detail {
inline void runFrom(std::shared_ptr<std::vector<std::function<void()>>> steps, std::size_t index) {
    QTimer::singleShot(0, QCoreApplication::instance(), [steps = std::move(steps), index] {
        (*steps)[index]();
        if (index + 1 < steps->size()) runFrom(steps, index + 1);
    });
}
}

inline void run(std::vector<std::function<void()>> steps) {
    if (steps.empty()) return;
    detail::runFrom(std::make_shared<std::vector<std::function<void()>>>(std::move(steps)), 0);
}

}
