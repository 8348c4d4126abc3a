// Renders the three marketing screens with data and drives their buttons. Set
// TOLVAREN_SCREENSHOT_DIR to keep the PNGs.
#include "MarketingFixture.h"

#include "ai/AIService.h"
#include "marketing/AsoAuditModel.h"
#include "marketing/ChangelogModel.h"
#include "marketing/EditorialNominationModel.h"
#include "marketing/views/AsoAuditView.h"
#include "marketing/views/ChangelogView.h"
#include "marketing/views/EditorialNominationView.h"
#include "store/SavedKeyword.h"
#include "store/TrackedCompetitor.h"
#include "support/AwaitSync.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"
#include "ui/SymbolIcon.h"
#include "platform/Defaults.h"
#include "ui/CredentialsStore.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using Screenshot::capture;
using Screenshot::colourCount;

namespace {

struct MarketingScreens : MarketingFixture {
    void seedAuditInputs() {
        // The draft with an app name is the newer by 19 minutes; the other has none, as a draft
        // just begun would.
        addDraft(QStringLiteral("Spring launch"), QStringLiteral("Focus Timer"), 1);
        addDraft(QStringLiteral("Untitled draft"), QString(), 20);
        for (const auto &term : {"focus timer", "pomodoro", "deep work"}) {
            auto keyword = SavedKeyword::create(QString::fromUtf8(term), QStringLiteral("us"), 40, 60, 0, 0, 0, {}, {});
            ASSERT_FALSE(store.insert(keyword).has_value());
        }
        // The last competitor has no name, so the screen must also cope with an empty one.
        for (const auto &name : {"Forest Focus", "Pomo Pro", ""}) {
            auto competitor = TrackedCompetitor::create(1, QStringLiteral("com.example.rival"), QString::fromUtf8(name), QStringLiteral("us"), {});
            ASSERT_FALSE(store.insert(competitor).has_value());
        }
    }
};

// Works for any widget with a text, labels included. The match is exact and skips hidden widgets,
// so the view has to be on screen first. Finding nothing is no failure here, which lets a wait
// call it again and again until the text appears.
template <class T>
T *findButton(QWidget &root, const QString &text) {
    for (auto *button : root.findChildren<T *>()) {
        if (button->text() == text && button->isVisible()) return button;
    }
    return nullptr;
}

// Unlike findButton this also finds hidden widgets, so a test can check that one is hidden. A
// missing name is recorded as a failure at once, so it doesn't suit polling.
template <class T>
T *named(QWidget &root, const QString &accessibleName) {
    for (auto *widget : root.findChildren<T *>()) {
        if (widget->accessibleName() == accessibleName) return widget;
    }
    ADD_FAILURE() << "no widget named " << accessibleName.toStdString();
    return nullptr;
}

}

TEST_F(MarketingScreens, AuditReportWithItsShareRow) {
    seedAuditInputs();
    auto ai = readyService();
    AsoAuditView view(store, ai.get());
    view.resize(1100, 1700);
    capture(view, QStringLiteral("marketing-audit-inputs"));
    // Ticks a competitor through the model, so the audit runs with one chosen.
    view.model().toggleCompetitor(view.model().competitors().first().id);

    // The reply is set before the click, so it is ready when the request arrives. It holds the
    // awkward cases: typographic quotes, a section without entries and the same differentiator
    // twice.
    model.answer(QString::fromUtf8(QJsonDocument(QJsonObject{
        {QStringLiteral("score"), 72},
        {QStringLiteral("verdict"), QStringLiteral("Solid basics, but the keywords field wastes 20 characters on words already in the name.")},
        {QStringLiteral("quickWins"), QJsonArray{QStringLiteral("Add \u201cpomodoro\u201d to the subtitle \u2014 it's in 3 of your competitors' names."),
                                                 QStringLiteral("Drop \u201ctimer\u201d from the keywords field: the name already counts.")}},
        {QStringLiteral("keywordGaps"), QJsonArray{}},
        {QStringLiteral("differentiators"), QJsonArray{QStringLiteral("Clear screenshots."), QStringLiteral("Clear screenshots.")}},
        {QStringLiteral("risks"), QJsonArray{QStringLiteral("Crowded category.")}},
        {QStringLiteral("strategy"), QStringLiteral("Ship the subtitle change, then re-audit in two weeks.")}}).toJson(QJsonDocument::Compact)));
    auto *run = findButton<QPushButton>(view, QStringLiteral("Run AI ASO Audit"));
    ASSERT_TRUE(run);
    // A click on a disabled button does nothing, so without this check the fault would show only
    // as a timeout below.
    ASSERT_TRUE(run->isEnabled());
    QTest::mouseClick(run, Qt::LeftButton);
    // The click only starts the request; the reply arrives through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().report().has_value(); }, patientMs));
    EXPECT_TRUE(findButton<QLabel>(view, QStringLiteral("(none)")));   // the empty keyword gaps
    // Where the report below the share row sits before any confirmation line has shown.
    auto *gaps = findButton<QLabel>(view, QStringLiteral("(none)"));
    // The label's height within the whole view: anything above it that grows or appears changes
    // this number.
    const auto reportTop = [&] { return gaps->mapTo(&view, QPoint()).y(); };
    // Lets pending layout work finish, or the starting position could be one that is about to
    // change anyway.
    QCoreApplication::processEvents();
    const int topBefore = reportTop();

    QTest::mouseClick(findButton<QPushButton>(view, QStringLiteral("Copy Markdown")), Qt::LeftButton);
    // The score of 72 falls in the band called Fixable, and the heading takes the app name from
    // the newer draft.
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("## ASO Audit \u2014 Focus Timer\n\n**Score: 72/100 \u2014 Fixable**")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return findButton<QLabel>(view, QStringLiteral("Markdown copied")) != nullptr; }, patientMs));
    // A blank or barely painted view has few colours, so more than 60 shows that the report was
    // really drawn.
    EXPECT_GT(colourCount(capture(view, QStringLiteral("marketing-audit-report"))), 60);

    // Exports: the proposed name, a written file, and a failure that is shown.
    QString proposed;
    // Stands in for the save dialog, which would otherwise wait for a user. It notes the name
    // offered but returns another path, so the two are checked apart: the name here, the file by
    // its path.
    view.setSavePanel([&](QWidget *, const QString &, const QString &name, const QString &) {
        proposed = name;
        return folder.path(QStringLiteral("out.png"));
    });
    view.exportPNG();
    EXPECT_EQ(proposed, QStringLiteral("ASO Audit Focus Timer.png"));
    // Reads the file back as an image. One that is missing or unreadable loads as a null image of
    // size 0 by 0, so this also proves that the export was written.
    EXPECT_EQ(QImage(folder.path(QStringLiteral("out.png"))).size(), QSize(1800, 2600));
    // Saved as Markdown: the file holds the text, and the row says where it went.
    view.setSavePanel([&](QWidget *, const QString &, const QString &name, const QString &) {
        proposed = name;
        return folder.path(QStringLiteral("audit.md"));
    });
    view.saveMarkdown();
    EXPECT_EQ(proposed, QStringLiteral("ASO Audit Focus Timer.md"));
    QFile saved(folder.path(QStringLiteral("audit.md")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Read as soon as saveMarkdown returns, so the file must be complete by then. The comparison
    // with the model's own text also covers the typographic characters.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), view.model().markdown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return findButton<QLabel>(view, QStringLiteral("Saved to audit.md")) != nullptr; }, patientMs));
    // The confirmation comes in a line kept for it: the report below stays where it was.
    QCoreApplication::processEvents();
    // Two different confirmations have shown since topBefore was taken, and neither may have
    // pushed the report down.
    EXPECT_EQ(reportTop(), topBefore);
    // The folder "none" is never made, so the PDF can't be written there.
    view.setSavePanel([&](QWidget *, const QString &, const QString &, const QString &) { return folder.path(QStringLiteral("none/out.pdf")); });
    view.exportPDF();
    // Only the start of the label is compared, since the reason after it may differ between
    // systems.
    const auto failureShown = [&] {
        for (auto *label : view.findChildren<QLabel *>())
            if (label->isVisible() && label->text().startsWith(QStringLiteral("Export failed: "))) return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(failureShown, patientMs));
}

TEST_F(MarketingScreens, ChangelogWithNotesAndTheApplyRow) {
    addDraft(QStringLiteral("Spring launch"), QStringLiteral("Focus Timer"), 1);
    auto ai = readyService();
    ChangelogView view(store, ai.get(), GitLogReader());
    view.resize(1100, 1300);
    // A log longer than the model takes says what a press will send: nothing went yet.
    QString longLog;
    // The length is the loop's condition, so it stops with the first line that passes the limit.
    // The log is too long by less than one line, which tests the boundary closely.
    for (int i = 0; longLog.size() <= AIService::gitLogLimit; ++i) longLog += QStringLiteral("abc1234 Fix bug number %1\n").arg(i);
    view.model().setGitLog(longLog);
    view.show();
    settleEvents();
    // The expected text comes from the function itself, so the label must show it word for word;
    // the check of its opening words keeps an empty notice from passing.
    const QString notice = AIService::gitLogNotice(longLog);
    EXPECT_TRUE(notice.startsWith(QStringLiteral("The git log is long: Generate sends only its first "))) << notice.toStdString();
    EXPECT_NE(findButton<QLabel>(view, notice), nullptr);
    // Back to a short log, so that the generation below runs on input that fits.
    view.model().setGitLog(QStringLiteral("feat: dark mode follows the system\nfix: crash when the task list is empty\nchore(deps): bump lib"));
    view.model().appName = QStringLiteral("Focus Timer");
    model.answer(QStringLiteral("\u2022 Dark mode now follows your system setting.\n\u2022 Fixed a crash when your task list was empty."));
    view.show();
    auto *generate = findButton<QPushButton>(view, QStringLiteral("Generate release notes"));
    ASSERT_TRUE(generate);
    ASSERT_TRUE(generate->isEnabled());
    QTest::mouseClick(generate, Qt::LeftButton);
    // Output starts empty, so the first text in it means that the answer has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().output().isEmpty(); }, patientMs));
    EXPECT_GT(colourCount(capture(view, QStringLiteral("marketing-changelog"))), 60);

    // Apply asks before replacing typed text; "no" leaves the draft alone.
    auto draft = view.model().drafts().first();
    draft.whatsNew = QStringLiteral("Typed");
    ASSERT_FALSE(store.save(draft).has_value());
    QString asked;
    // Answers "no" and keeps the question, so the test can tell a refused apply from one that
    // never asked.
    view.setConfirm([&](QWidget *, const QString &, const QString &question) {
        asked = question;
        return false;
    });
    QTest::mouseClick(findButton<QPushButton>(view, QStringLiteral("Apply to What's New")), Qt::LeftButton);
    EXPECT_FALSE(asked.isEmpty());
    // Fetched anew, because the local copy would say "Typed" whatever the apply had done to the
    // store.
    EXPECT_EQ(store.fetch<MetadataDraft>(draft.id)->whatsNew, QStringLiteral("Typed"));

    view.model().setSource(ChangelogSource::screenshots);
    settleEvents();
    // The audience choice belongs to another source. The box still exists but is hidden, which
    // named can find and findButton couldn't.
    EXPECT_FALSE(named<QComboBox>(view, QStringLiteral("Audience"))->isVisible());
    // The recognized lines of each screenshot, counted in words that fit the count.
    view.model().beforeText = QStringLiteral("Settings");
    view.model().afterText = QStringLiteral("Settings\nDark mode");
    // The two texts are plain fields that tell no one when they are set, so the signal is sent by
    // hand. The labels are checked without a wait, so they must be updated while it is being
    // delivered.
    Q_EMIT view.model().inputsChanged();
    EXPECT_NE(findButton<QLabel>(view, QStringLiteral("OCR: 1 line")), nullptr);
    EXPECT_NE(findButton<QLabel>(view, QStringLiteral("OCR: 2 lines")), nullptr);
    capture(view, QStringLiteral("marketing-changelog-screenshots"));
}

TEST_F(MarketingScreens, NominationComposerFilled) {
    addDraft(QStringLiteral("Spring launch"), QStringLiteral("Focus Timer"), 1);
    auto ai = readyService();
    // No credentials saved: no App row, nothing asked.
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    CredentialsStore credentials(defaults, QStringLiteral("com.ulmora.Tolvaren.Tests.Nothing"));
    // Port 1 of the local machine stands in for the server's address, so a request made by mistake
    // wouldn't leave this computer.
    EditorialNominationView view(store, credentials, QUrl(QStringLiteral("http://127.0.0.1:1")), ai.get());
    view.resize(1100, 1500);
    capture(view, QStringLiteral("marketing-nomination-empty"));
    view.model().selectDraft(view.model().drafts().first().id);
    // Typed after the draft is chosen, so the field holds the user's own words when generate runs
    // and replacing them needs consent.
    view.model().hookLine = QStringLiteral("Typed hook");
    // Models like to wrap a sentence in quotation marks; the hook field below must show it without
    // them.
    model.answer(QStringLiteral("\"A focus timer that plans around your calendar.\""));
    bool asked = false;
    // The assignment is also the value returned, so this notes the question and answers "yes" in
    // one step.
    view.setConfirm([&](QWidget *, const QString &, const QString &) { return asked = true; });
    view.generate();
    EXPECT_TRUE(asked);
    // Both conditions are needed: the flag alone is also false before any work begins, and the
    // plans alone could be filled while work is still going on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isGenerating() && !view.model().marketingPlans.isEmpty(); }, patientMs));
    settleEvents();
    // Read from the field on screen, not from the model, so it proves that the new hook reached
    // the user.
    EXPECT_EQ(named<QLineEdit>(view, QStringLiteral("Hook (1 sentence)"))->text(), QStringLiteral("A focus timer that plans around your calendar."));
    view.copyNomination();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Editorial Nomination \u2014 Focus Timer\n\nRelease date: ")));
    EXPECT_GT(colourCount(capture(view, QStringLiteral("marketing-nomination"))), 60);
}

TEST_F(MarketingScreens, AuditScreenWithAYearOfData) {
    // Hundreds of drafts and competitors, thousands of saved keywords, in one transaction.
    ASSERT_FALSE(store.transaction([&]() -> std::optional<StoreError> {
        for (int i = 0; i < 400; ++i) {
            auto draft = MetadataDraft::create(QStringLiteral("Draft %1").arg(i));
            draft.appName = QStringLiteral("App %1").arg(i);
            if (auto error = store.insert(draft)) return error;
        }
        for (int i = 0; i < 3000; ++i) {
            // Spreads the two figures over their ranges in opposite directions: number 130 gets 30
            // and 70.
            auto keyword = SavedKeyword::create(QStringLiteral("term %1").arg(i), QStringLiteral("us"), i % 100, 100 - i % 100, 0, 0, 0, {}, {});
            if (auto error = store.insert(keyword)) return error;
        }
        for (int i = 0; i < 300; ++i) {
            auto competitor = TrackedCompetitor::create(i, QStringLiteral("com.example.%1").arg(i), QStringLiteral("Rival %1").arg(i),
                                                        QStringLiteral("us"), {});
            if (auto error = store.insert(competitor)) return error;
        }
        return std::nullopt;
    }).has_value());
    auto ai = readyService();
    AsoAuditView view(store, ai.get());
    view.resize(1100, 900);
    capture(view, QStringLiteral("marketing-audit-year"));
    // Every draft is on offer; the list isn't shortened.
    EXPECT_EQ(named<QComboBox>(view, QStringLiteral("Metadata draft"))->count(), 400);
    // The chips are found by accessible name among all buttons, whatever class they have. The 299
    // is the highest number inserted, so finding it also shows that the row of competitors has no
    // cut-off.
    const auto chips = view.findChildren<QAbstractButton *>();
    QAbstractButton *rival = nullptr;
    for (auto *chip : chips) {
        if (chip->accessibleName() == QStringLiteral("Rival 299")) rival = chip;
    }
    ASSERT_TRUE(rival);
    QTest::mouseClick(rival, Qt::LeftButton);
    EXPECT_EQ(view.model().competitorEntries().size(), 0);   // ticked, but it has no snapshot
    // Goes through all the competitors, so a click that ticked a neighbour as well, or the wrong
    // one, would fail by name.
    for (const auto &competitor : view.model().competitors()) {
        EXPECT_EQ(view.model().isTicked(competitor.id), competitor.name == QStringLiteral("Rival 299")) << competitor.name.toStdString();
    }
    EXPECT_EQ(view.model().keywordEntries().size(), 3000);
}

// Headings, buttons and wells of the three screens and the share card show an
// icon: every symbol they name has one in the desktop's icon theme.
TEST(MarketingSymbols, EverySymbolTheScreensUseHasAThemeIcon) {
    // Kept by hand: a symbol newly used on a screen is tested only once it is added here.
    const QStringList symbols{
        // audit
        QStringLiteral("checklist.checked"), QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("tray.fill"),
        QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle"), QStringLiteral("sparkles"),
        QStringLiteral("exclamationmark.octagon.fill"), QStringLiteral("square.and.arrow.up.fill"), QStringLiteral("doc.on.clipboard"),
        QStringLiteral("doc.fill"), QStringLiteral("photo.fill"), QStringLiteral("square.and.arrow.up"), QStringLiteral("bolt.fill"),
        QStringLiteral("magnifyingglass"), QStringLiteral("checkmark.seal.fill"), QStringLiteral("map.fill"),
        QStringLiteral("shippingbox.fill"),
        // release notes
        QStringLiteral("doc.text.fill"), QStringLiteral("sparkles.slash"), QStringLiteral("terminal.fill"),
        QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("photo.badge.plus"), QStringLiteral("arrow.right"),
        QStringLiteral("wand.and.stars"),
        // nomination
        QStringLiteral("app.fill"), QStringLiteral("doc.text"), QStringLiteral("doc.on.doc.fill"), QStringLiteral("arrow.up.right.square"),
        QStringLiteral("info.circle"),
    };
    for (const auto &symbol : symbols) {
        // Two separate conditions: the symbol must have a name in the theme, and the theme in use
        // must yield an icon for that name. Neither check stops the loop, so one run reports all
        // that are absent.
        EXPECT_FALSE(SymbolIcon::themeName(symbol).isEmpty()) << symbol.toStdString();
        EXPECT_FALSE(SymbolIcon::icon(symbol).isNull()) << symbol.toStdString();
    }
}
