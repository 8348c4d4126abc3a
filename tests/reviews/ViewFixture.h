#pragma once

#include "ReviewsFixture.h"
#include "reviews/views/ReviewsView.h"

#include "ai/FakeModel.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "support/Settle.h"
#include "ui/CredentialsStore.h"

#include <QUuid>

namespace ReviewsTest {

// The reviews screen against a fake App Store Connect and a fake model
// server, with credentials in a keyring service of the test's own.
struct ViewFixture : Fixture {
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    CredentialsStore credentials{defaults, service};
    FakeModel ai{"Thanks for the review!"};
    int settingsOpened = 0;

    void SetUp() override { ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs)); }
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QStringLiteral("ASCPrivateKey")));
    }

    void signIn() {
        credentials.setCredentials(testCredentials());
        ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    }

    std::unique_ptr<ReviewsView> makeView() {
        ReviewsView::Options options;
        options.model = ReviewsModel::Options{asc.url(), &clock};
        options.aiEndpoint = ai.endpoint();
        options.credentials = &credentials;
        options.clock = &clock;
        options.openSettings = [this] { ++settingsOpened; };
        auto view = std::make_unique<ReviewsView>(options);
        view->resize(1280, 1100);
        return view;
    }

    // Every visible widget of `view` lies inside the view's right edge (nothing is cut off there).
    static QStringList pastTheRightEdge(QWidget &view) {
        QStringList out;
        for (auto *child : view.findChildren<QWidget *>()) {
            if (!child->isVisibleTo(&view) || child->isWindow()) continue;
            const int right = child->mapTo(&view, QPoint(child->width(), 0)).x();
            if (right > view.width())
                out.append(QStringLiteral("%1 %2 ends at %3").arg(QString::fromLatin1(child->metaObject()->className()), child->objectName()).arg(right));
        }
        return out;
    }

    // Shows the view and waits until its first load has ended.
    void showAndLoad(ReviewsView &view) {
        view.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view.model().reviews().isEmpty() || view.model().statusMessage(); }, patientMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view.model().isLoadingReviews(); }, patientMs));
        settleEvents();
    }
};

}
