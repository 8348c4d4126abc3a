#pragma once

#include <qcoro/qcorotask.h>

#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

// Runs independent requests side by side, a few at a time: `work(0)` …
// `work(count - 1)`, never more than `atOnce` of them under way. Each worker
// takes the next index when its previous one ends, so a slow item doesn't
// hold up the others. `work` returns whether to go on: false, or an
// exception, hands out no further index; the items already under way end,
// then the first exception is rethrown. Main thread only.
namespace Bounded {

QCoro::Task<> forEach(qsizetype count, int atOnce, std::function<QCoro::Task<bool>(qsizetype index)> work);

}
