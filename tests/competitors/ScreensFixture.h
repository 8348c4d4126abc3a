#pragma once

#include "CompetitorsFixture.h"

#include "competitors/views/CompetitorActivityView.h"
#include "competitors/views/CompetitorCompareView.h"

#include "ai/AIService.h"
#include "competitors/CompetitorActivityModel.h"
#include "competitors/CompetitorCompareModel.h"
#include "support/Patience.h"
#include "support/Settle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace CompetitorsTest {

// The two screens over a real store file, the fake store lookup and the fake
// model server (available unless `modelAvailable` is false before a screen is made).
struct ScreenFixture : StoreFixture {
    FakeStore appStore;
    FakeModel fakeModel;

    void makeModelUnavailable() { fakeModel.server.on("GET", "/v1/models", FakeServer::json("{}", 503)); }

    template <class View>
    std::unique_ptr<View> screen(int width = 1100, int height = 1000) {
        auto view = std::make_unique<View>(store, appStore.server.url(), fakeModel.endpoint());
        view->resize(width, height);
        view->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model().ai().isAvailabilityChecked(); }, patientMs));
        settleEvents();   // the redraw the answer asked for
        view->refresh();
        return view;
    }

    // The texts of a widget's labels, in creation order.
    static QStringList texts(const QWidget *widget) {
        QStringList out;
        for (const auto *label : widget->findChildren<QLabel *>())
            if (!label->text().isEmpty()) out.append(label->text());
        return out;
    }
    // Lets queued redraws run.
    static void settle() { settleEvents(); }
};

}
