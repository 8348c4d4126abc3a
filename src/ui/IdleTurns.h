#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Runs work the window doesn't need yet one step a turn of the event loop,
// so that no turn holds the window for more than its step.
namespace IdleTurns {

inline void run(std::vector<std::function<void()>> steps) {
    auto queue = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    *next = [queue, weak = std::weak_ptr(next)](std::size_t index) {
        if (index >= queue->size()) return;
        (*queue)[index]();
        if (index + 1 == queue->size()) return;
        if (auto again = weak.lock()) QTimer::singleShot(0, QCoreApplication::instance(), [again, index] { (*again)(index + 1); });
    };
    QTimer::singleShot(0, QCoreApplication::instance(), [next] { (*next)(0); });
}

}
