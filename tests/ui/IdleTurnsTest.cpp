/*
 * Steps handed to IdleTurns::run start only once the caller lets the event loop run, in list
 * order, each on a later turn than the one before.
 */
#include "ui/IdleTurns.h"

#include "support/Patience.h"

#include <QAbstractEventDispatcher>
#include <QTest>

#include <gtest/gtest.h>

TEST(IdleTurns, RunsEachStepInOrderOnATurnOfItsOwn) {
    int turns = 0;
    // awake is emitted when the event loop returns from a possible wait, so the count rises
    // between turns.
    const auto counter = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++turns; });
    QList<std::pair<int, int>> ran;   // step, turn
    std::vector<std::function<void()>> steps;
    for (int step = 0; step < 3; ++step) steps.push_back([&, step] { ran.append({step, turns}); });
    IdleTurns::run(std::move(steps));
    EXPECT_TRUE(ran.isEmpty());   // nothing on the caller's turn
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }, patientMs));
    QObject::disconnect(counter);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ran[i].first, i);
    EXPECT_LT(ran[0].second, ran[1].second);
    EXPECT_LT(ran[1].second, ran[2].second);
}
