// The upload's writes against App Store Connect's screenshot sets as a fake
// that keeps them (ScreenshotSetFake): each is recorded before it leaves, so
// a quit, a kill or a closed sheet at any moment leaves it to be read first;
// an answer that doesn't prove it (none, a 5xx) is read back; and what a
// sheet's own read shows made is said found.
#include "studio/ScreenshotUploadModel.h"

#include "connect/ASCService.h"
#include "connect/WriteRecords.h"
#include "listing/SyncTestSupport.h"
#include "store/ScreenshotProject.h"
#include "support/EndedWrites.h"
#include "support/Patience.h"
#include "support/UnansweredWaits.h"
#include "ScreenshotSetFake.h"
#include "UploadSupport.h"

#include <QFile>
#include <QTest>

using namespace SyncTest;
using namespace UploadNames;
using namespace std::chrono_literals;
using Write = ScreenshotSetFake::Write;
using State = UnansweredWrite::Watch::State;
using EndedWrites::keptLine;
using EndedWrites::Moment;

namespace {

struct UploadRecords : Fixture {
    FakeServer uploadHost;
    ScreenshotProject project;
    std::unique_ptr<ScreenshotSetFake> sets;

    void SetUp() override {
        Fixture::SetUp();
        project = ScreenshotProject::create(QStringLiteral("Hero"));
        ASSERT_FALSE(store.insert(project));
        serveFocus(asc, {localization(QStringLiteral("loc-en"), QStringLiteral("en-US"))});
        fresh();
    }
    // App Store Connect as it is before a case: no set yet.
    void fresh() {
        sets = std::make_unique<ScreenshotSetFake>(asc, uploadHost);
        asc.clear();
    }

    std::unique_ptr<ScreenshotUploadModel> sheet() {
        auto *service = new ASCService(asc.url());
        service->setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
        auto model = std::make_unique<ScreenshotUploadModel>(store, project.id, credentials, service);
        model->setNumberSource([] { return 4821; });
        QCoro::waitFor(model->loadApps());
        return model;
    }
    QString account() const { return UnansweredWrite::accountOf(asc.url(), credentials.credentials().accountID()); }
    UnansweredWrite::Watch watchOf(const QString &key) const { return UnansweredWrite::Writes::instance().watchOf(account(), key); }
    bool anyUnconfirmed() const {
        const auto keys = UnansweredWrite::Writes::instance().keys(account());
        return std::any_of(keys.cbegin(), keys.cend(), [&](const QString &key) { return watchOf(key).unconfirmed(); });
    }
    qsizetype deletes(const QByteArray &id) const { return requestsTo(asc, "DELETE", "/v1/appScreenshots/" + id).size(); }
    qsizetype setReads() const { return requestsTo(asc, "GET", "/v1/appScreenshotSets/set1/appScreenshots").size(); }
};

}   // namespace

// The commit ends with the app (a quit; a kill leaves the same file, written
// before the request left) at each moment: out, before its answer; while it is
// read back; while it is watched. After the start the sheet says what the
// record holds, the next Upload reads the set first and asks, its button
// saying "Reading…" meanwhile, and No sends nothing: one reservation and one
// commit in all.
TEST_F(UploadRecords, ACommitEndedAtAnyMomentIsReadFirstAndAskedAfterTheStart) {
    for (const auto &c : EndedWrites::moments) {
        SCOPED_TRACE(c.name);
        const UnansweredWaits waits(3, 1ms, 10min, 5min);
        fresh();
        sets->addSet(QStringLiteral("APP_IPHONE_67"), {{QStringLiteral("s1"), QStringLiteral("old.png"), QStringLiteral("COMPLETE")}});
        const auto gate = std::make_shared<FakeServer::Gate>();
        // Taken, and never made while the app runs.
        sets->next(Write::commit, {false, 0, true, c.moment == Moment::out ? gate : nullptr});
        // The run reads the set before it reserves (1), then reads it back after the commit (2, 3, 4): the second read-back waits.
        if (c.moment == Moment::rereading) sets->holdRead(3, gate);
        auto model = sheet();
        auto uploading = model->upload();
        ASSERT_TRUE(QTest::qWaitFor([&] { return watchOf(QStringLiteral("commit:new1")).state == c.state; }, patientMs));
        if (c.moment != Moment::watched) ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
        // What a kill leaves: the record as it is on disk now.
        QFile kept(WriteRecords::fileOf(account()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(kept.readAll()).contains(commitOf(file4821)));

        model.reset();   // the app quits
        EXPECT_TRUE(relaunchWrites().isEmpty());
        model = sheet();
        EXPECT_EQ(model->statusMessage(), keptLine(uploadedTo(file4821), c.moment));
        resend.yes = false;
        bool readingWhileAsked = false;
        resend.whileAsked = [&] { readingWhileAsked = model->isReadingFirst(); };
        const auto readsBefore = setReads();
        QCoro::waitFor(model->upload());
        resend.whileAsked = {};
        ASSERT_EQ(resend.asked.size(), 1);
        EXPECT_EQ(resend.asked.first().text, commitQuestion(file4821).text);
        EXPECT_TRUE(readingWhileAsked);
        EXPECT_GT(setReads(), readsBefore);
        EXPECT_EQ(model->statusMessage(), UnansweredWrite::notSentAgainText(commitOf(file4821)));
        EXPECT_FALSE(model->isUploading());
        EXPECT_EQ(sets->sent(Write::reserve), 1);
        EXPECT_EQ(sets->sent(Write::commit), 1);

        gate->open();
        QCoro::waitFor(std::move(uploading));   // the first run (its sheet long gone) ends before the next case
        resend.asked.clear();
    }
}

// The sheet closes while its commit is out: the run still takes the answer. A
// sheet opened meanwhile says so, and its Upload reads the set first: a commit
// App Store Connect made already is said uploaded (found) and nothing is sent;
// one not made is asked about and No sends nothing. The answer, when it comes,
// changes none of that (a 502 after it was made: the watch finds it again); no
// answer leaves it watched.
TEST_F(UploadRecords, ASheetClosedWhileItsCommitIsOutSaysItWhenOpenedAgain) {
    const struct {
        const char *name;
        ScreenshotSetFake::Answer answer;
        bool asked;
        State after;
    } cases[] = {
        {"made", {true, 0, false, {}}, false, State::found},
        {"made, answered 502", {true, 502, false, {}}, false, State::found},
        {"never answered", {false, 0, true, {}}, true, State::watching},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const UnansweredWaits waits(1, 0ms, 10min, 20ms);
        fresh();
        sets->addSet(QStringLiteral("APP_IPHONE_67"));
        const auto gate = std::make_shared<FakeServer::Gate>();
        auto answer = c.answer;
        answer.gate = gate;
        sets->next(Write::commit, answer);
        auto model = sheet();
        auto uploading = model->upload();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
        model.reset();   // the sheet closed

        auto later = sheet();
        EXPECT_EQ(later->statusMessage(), QStringLiteral("Tolvaren is still waiting for App Store Connect's answer about ") + uploadedTo(file4821) +
                                              QStringLiteral("; the next press reads first and asks before sending it again."));
        resend.yes = false;
        QCoro::waitFor(later->upload());
        EXPECT_EQ(resend.asked.size(), c.asked ? 1 : 0);
        EXPECT_EQ(later->statusMessage(),
                  c.asked ? UnansweredWrite::notSentAgainText(commitOf(file4821))
                          : file4821 + QStringLiteral(" is uploaded to en-US: App Store Connect now shows it. Nothing was sent again."));

        gate->open();
        QCoro::waitFor(std::move(uploading));
        ASSERT_TRUE(QTest::qWaitFor([&] { return watchOf(QStringLiteral("commit:new1")).state == c.after; }, patientMs))
            << int(watchOf(QStringLiteral("commit:new1")).state);
        EXPECT_EQ(sets->sent(Write::reserve), 1);
        EXPECT_EQ(sets->sent(Write::commit), 1);
        resend.asked.clear();
    }
}

// The sheet closes while the parts of its reserved screenshot go: the
// reservation and its parts are one write until the commit, so the record
// stays (a quit now asks and keeps it), and the next Upload reads the set first
// and never leaves a second reservation beside the first.
TEST_F(UploadRecords, ASheetClosedWhileItsPartsGoLeavesTheReservationToBeReadFirst) {
    const UnansweredWaits waits;
    sets->addSet(QStringLiteral("APP_IPHONE_67"));
    const auto gate = std::make_shared<FakeServer::Gate>();
    uploadHost.onHandler("PUT", "/part", [gate](const FakeServer::Request &) {
        FakeServer::Response held = FakeServer::text("", 200);
        held.gate = gate;
        return held;
    });
    auto model = sheet();
    auto uploading = model->upload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    // While the part goes, the upload is still out: on disk, and a quit names it.
    const auto pending = UnansweredWrite::Writes::instance().pendingWrites();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.first().attempt, reserveOf(file4821));
    QFile kept(WriteRecords::fileOf(account()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(kept.readAll()).contains(reserveOf(file4821)));
    kept.close();

    model.reset();   // the sheet closed
    gate->open();
    QCoro::waitFor(std::move(uploading));
    EXPECT_EQ(sets->sent(Write::commit), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return anyUnconfirmed(); }, patientMs));

    auto later = sheet();
    resend.yes = true;
    QCoro::waitFor(later->upload());
    EXPECT_LE(sets->sent(Write::reserve) - sets->sent(Write::remove), 1) << "a second reservation beside the first";
    resend.asked.clear();
}

// Each write of the upload answered 500, 502, 503 or 504 after App Store
// Connect made it: the run sends nothing more, reads back, finds it and says
// so; nothing of it is left to ask about, and it went once.
TEST_F(UploadRecords, AWriteAnswered5xxAfterItWasMadeIsReadBackAndSaidMade) {
    for (const Write write : {Write::createSet, Write::reserve, Write::commit, Write::remove}) {
        for (const auto &answer : EndedWrites::gatewayAnswers) {
            SCOPED_TRACE(QStringLiteral("write %1, HTTP %2").arg(int(write)).arg(answer.status).toStdString());
            const UnansweredWaits waits;
            fresh();
            if (write != Write::createSet)
                sets->addSet(QStringLiteral("APP_IPHONE_67"), {{QStringLiteral("s1"), QStringLiteral("old1.png"), QStringLiteral("COMPLETE")},
                                                               {QStringLiteral("s2"), QStringLiteral("old2.png"), QStringLiteral("COMPLETE")}});
            sets->next(write, {true, answer.status, false, {}});
            auto model = sheet();
            if (write == Write::remove) {
                model->setReplaceExisting(true);
                model->confirmDeletes();
            }
            QCoro::waitFor(model->upload());

            const QString answered = QStringLiteral("App Store Connect answered ") + QLatin1String(answer.said);
            QString line, cleanup;
            switch (write) {
            case Write::createSet:
                line = QStringLiteral("The APP_IPHONE_67 set of en-US may have been created: ") + answered +
                       QStringLiteral(". Nothing more was sent. Read back, the set is there: upload again to add the screenshot to it.");
                break;
            case Write::reserve:
                line = file4821 + QStringLiteral(" may have been reserved in the APP_IPHONE_67 set of en-US: ") + answered +
                       QStringLiteral(". Nothing more was sent. Read back, the set held it reserved with no upload: the reservation was "
                                      "taken back, so nothing was uploaded. Upload sends the screenshot anew.");
                break;
            case Write::commit:
                line = file4821 + QStringLiteral(" was uploaded to en-US: ") + answered +
                       QStringLiteral(" to its commit, but shows it as uploaded now. Nothing more was sent.");
                break;
            case Write::remove:
                line = QStringLiteral("Uploaded ") + file4821 + QStringLiteral(" to en-US. Check App Store Connect \u2192 APP_IPHONE_67.");
                cleanup = QStringLiteral("Read back, 1 old screenshot is still in the set: ") + answered +
                          QStringLiteral(" to a delete, so the clean-up sent nothing more.");
                break;
            }
            EXPECT_EQ(model->statusMessage(), line);
            EXPECT_EQ(model->cleanupMessage().value_or(QString()), cleanup);
            EXPECT_EQ(sets->sent(write), 1);
            if (write == Write::remove) {
                EXPECT_EQ(deletes("s1"), 1);
                EXPECT_EQ(deletes("s2"), 0);   // nothing more after the delete left unconfirmed
            }
            EXPECT_FALSE(anyUnconfirmed());
            EXPECT_TRUE(resend.asked.isEmpty());
            EXPECT_FALSE(model->isUploading());
        }
    }
}

// A reservation left unanswered is known by a screenshot of its file name
// that the set didn't list before it went: an older screenshot of the same
// name is never taken for it, nor deleted as its reservation, also after a
// start. Once the reservation lands, the next Upload takes it back and uploads anew.
TEST_F(UploadRecords, AnUnansweredReservationIsNeverAnOlderScreenshotOfTheSameName) {
    const UnansweredWaits waits(1, 0ms, 10min, 5min);
    sets->addSet(QStringLiteral("APP_IPHONE_67"), {{QStringLiteral("old9"), file4821, QStringLiteral("COMPLETE")}});
    sets->next(Write::reserve, {false, 0, true, {}});
    auto model = sheet();
    QCoro::waitFor(model->upload());
    EXPECT_TRUE(says(model->statusMessage(), file4821 + QStringLiteral(" may have been reserved in the APP_IPHONE_67 set of en-US: App Store "
                                                                        "Connect didn't answer. Nothing more was sent. ") +
                                                 notShownYet(QStringLiteral("the reservation of ") + file4821 + QStringLiteral(" in ") + theSet)))
        << model->statusMessage().value_or(QString()).toStdString();

    model.reset();
    EXPECT_TRUE(relaunchWrites().isEmpty());
    model = sheet();
    EXPECT_EQ(model->existingCount(), 1);
    EXPECT_EQ(model->statusMessage(), keptLine(QStringLiteral("the reservation of ") + file4821 + QStringLiteral(" in ") + theSet, Moment::watched));
    resend.yes = false;
    QCoro::waitFor(model->upload());
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(reserveOf(file4821)).text);
    EXPECT_EQ(sets->sent(Write::reserve), 1);

    sets->apply(Write::reserve);   // the first reservation lands
    resend.yes = true;
    resend.asked.clear();
    QCoro::waitFor(model->upload());
    EXPECT_TRUE(resend.asked.isEmpty());
    EXPECT_EQ(deletes("new1"), 1);   // the empty reservation taken back, and said
    EXPECT_EQ(deletes("old9"), 0);
    EXPECT_EQ(sets->sent(Write::reserve), 2);
    EXPECT_EQ(sets->sent(Write::commit), 1);
    EXPECT_EQ(model->statusKind(), ScreenshotUploadModel::StatusKind::success) << model->statusMessage().value_or(QString()).toStdString();
    EXPECT_TRUE(model->statusMessage().value_or(QString()).endsWith(QStringLiteral("\nAn empty reservation from the earlier attempt was taken back.")))
        << model->statusMessage().value_or(QString()).toStdString();
}

// A write kept over a quit that the sheet's own count shows made is said
// found, beside its count, never "didn't show … before Tolvaren last closed",
// and the next Upload asks nothing about it.
TEST_F(UploadRecords, AKeptWriteTheCountShowsMadeIsSaidFound) {
    const struct {
        const char *name;
        Write write;
        QString found;
        int count;
    } cases[] = {
        {"a commit", Write::commit, QStringLiteral("App Store Connect shows ") + uploadedTo(file4821) + QStringLiteral(" now."), 2},
        {"a set's creation", Write::createSet, QStringLiteral("App Store Connect shows ") + theSet + QStringLiteral(" now."), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const UnansweredWaits waits(1, 0ms, 10min, 5min);
        fresh();
        if (c.write == Write::commit)
            sets->addSet(QStringLiteral("APP_IPHONE_67"), {{QStringLiteral("s1"), QStringLiteral("old.png"), QStringLiteral("COMPLETE")}});
        sets->next(c.write, {false, 0, true, {}});
        auto model = sheet();
        QCoro::waitFor(model->upload());
        ASSERT_TRUE(anyUnconfirmed());
        model.reset();
        EXPECT_TRUE(relaunchWrites().isEmpty());
        sets->apply(c.write);   // it lands while the app is closed

        model = sheet();
        EXPECT_EQ(model->statusMessage(), c.found);
        EXPECT_EQ(model->existingCount(), c.count);
        EXPECT_FALSE(anyUnconfirmed());
        QCoro::waitFor(model->upload());
        EXPECT_TRUE(resend.asked.isEmpty());
        EXPECT_EQ(sets->sent(Write::createSet), c.write == Write::createSet ? 1 : 0);
        EXPECT_EQ(model->statusKind(), ScreenshotUploadModel::StatusKind::success) << model->statusMessage().value_or(QString()).toStdString();
    }
}

// A clean-up delete left unconfirmed: "Delete them now" reads the set first
// and, the screenshot still there, asks (a second delete finds nothing left
// to take away); No sends nothing. Yes, with the first delete landed while
// the question stood, deletes only what is still there.
TEST_F(UploadRecords, ACleanupDeleteNotConfirmedIsReadFirstAndAskedBeforeItGoesAgain) {
    const UnansweredWaits waits(1, 0ms, 10min, 5min);
    sets->addSet(QStringLiteral("APP_IPHONE_67"), {{QStringLiteral("s1"), QStringLiteral("old1.png"), QStringLiteral("COMPLETE")},
                                                   {QStringLiteral("s2"), QStringLiteral("old2.png"), QStringLiteral("COMPLETE")}});
    sets->next(Write::remove, {false, 0, true, {}});
    auto model = sheet();
    model->setReplaceExisting(true);
    model->confirmDeletes();
    QCoro::waitFor(model->upload());
    ASSERT_EQ(model->cleanupMessage(), QStringLiteral("Read back, 2 old screenshots are still in the set: App Store Connect didn't answer a "
                                                      "delete, so the clean-up sent nothing more."));
    const QString attempt = QStringLiteral("delete the screenshot \u201Cold1.png\u201D from ") + theSet;

    resend.yes = false;
    QCoro::waitFor(model->retryCleanup());
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(attempt, UnansweredWrite::Repeat::findsItGone).text);
    EXPECT_EQ(model->cleanupMessage(),
              QStringLiteral("2 old screenshots are still in the set. ") + UnansweredWrite::notSentAgainText(attempt));
    EXPECT_EQ(deletes("s1"), 1);
    EXPECT_EQ(deletes("s2"), 0);

    resend.yes = true;
    resend.asked.clear();
    resend.whileAsked = [&] { sets->apply(Write::remove); };
    QCoro::waitFor(model->retryCleanup());
    resend.whileAsked = {};
    EXPECT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(deletes("s1"), 1);
    EXPECT_EQ(deletes("s2"), 1);
    EXPECT_FALSE(model->hasLeftOvers());
    EXPECT_FALSE(anyUnconfirmed());
    EXPECT_EQ(model->existingCount(), 1);   // the new screenshot alone
}
