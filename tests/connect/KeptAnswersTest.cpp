// Answers that never change, kept for the rest of the run: never stale, per
// account and lease, and no more of them than the bound.
#include "ConnectTestSupport.h"

#include "connect/KeptAnswers.h"

#include <gtest/gtest.h>

// Kept past the bound, the one kept longest ago goes first (keeping one anew
// makes it the newest); however long ago one was kept, it stays until then;
// a revoked lease's are never handed out, another account's never are.
TEST(KeptAnswers, LastingAnswersStayUntilTheBoundOrTheirAccountGoes) {
    KeptAnswers::forgetAll();
    const QUrl base(QStringLiteral("https://asc.example"));
    ASCCredentials account = testCredentials();
    account.lease = AccountLease::issue();
    const auto key = [](int i) { return QStringLiteral("instance %1").arg(i); };
    for (int i = 0; i < KeptAnswers::lastingCapacity; ++i) KeptAnswers::keepLasting(base, account, key(i), i);
    KeptAnswers::keepLasting(base, account, key(0), 0);   // kept anew
    KeptAnswers::keepLasting(base, account, key(KeptAnswers::lastingCapacity), KeptAnswers::lastingCapacity);
    EXPECT_EQ(KeptAnswers::findLasting<int>(base, account, key(0)), 0);
    EXPECT_FALSE(KeptAnswers::findLasting<int>(base, account, key(1)));
    EXPECT_EQ(KeptAnswers::findLasting<int>(base, account, key(2)), 2);
    EXPECT_EQ(KeptAnswers::findLasting<int>(base, account, key(KeptAnswers::lastingCapacity)), KeptAnswers::lastingCapacity);

    auto other = account;
    other.keyID = QStringLiteral("7QW2ZK9P1M");
    EXPECT_FALSE(KeptAnswers::findLasting<int>(base, other, key(2)));
    EXPECT_FALSE(KeptAnswers::findLasting<int>(QUrl(QStringLiteral("https://other.example")), account, key(2)));

    account.lease.revoke();
    EXPECT_FALSE(KeptAnswers::findLasting<int>(base, account, key(2)));
    KeptAnswers::keepLasting(base, account, key(2), 2);   // answered after the account went
    EXPECT_FALSE(KeptAnswers::findLasting<int>(base, account, key(2)));
}
