// The launch checklist screen on a real store: seeding when shown, adding
// from the field, ticking, and deleting behind a confirmation; and a rendering.
#include "launch/views/LaunchChecklistView.h"
#include "store/ObjectStore.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "support/Settle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct ChecklistScreen : ::testing::Test {
    TempFolder folder;
    ObjectStore store;

    void SetUp() override {
        auto error = store.open(folder.path(QStringLiteral("Tolvaren.sqlite")));
        ASSERT_FALSE(error) << error->description().toStdString();
    }
};

}

TEST_F(ChecklistScreen, ShowingSeedsTheDefaultsAndTheFieldAddsToTheChosenCategory) {
    LaunchChecklistView view(store);
    view.resize(900, 1800);
    view.show();
    settleEvents();
    EXPECT_EQ(view.progressText(), QStringLiteral("0 / 12"));
    ASSERT_EQ(view.sectionHeaders().size(), 4);
    EXPECT_EQ(view.sectionHeaders()[0], (QPair<QString, QString>{QStringLiteral("App Store"), QStringLiteral("0 / 4")}));
    EXPECT_EQ(view.sectionHeaders()[3].first, QStringLiteral("Press & Comms"));
    EXPECT_FALSE(view.showsReady());

    EXPECT_FALSE(view.addButton()->isEnabled());
    QTest::keyClicks(view.titleField(), QStringLiteral("  "));
    EXPECT_FALSE(view.addButton()->isEnabled());
    QTest::keyClick(view.titleField(), Qt::Key_Return);
    EXPECT_EQ(view.model().items().size(), 12);
    view.titleField()->setText(QStringLiteral("  Record demo video  "));
    view.categoryPicker()->setCurrentIndex(1);   // Direct Download
    QTest::keyClick(view.titleField(), Qt::Key_Return);
    EXPECT_EQ(view.model().items().size(), 13);
    EXPECT_EQ(view.model().items(ChecklistCategory::direct).last().title, QStringLiteral("Record demo video"));
    EXPECT_EQ(view.model().items(ChecklistCategory::direct).last().order, 3);
    EXPECT_TRUE(view.titleField()->text().isEmpty());
    EXPECT_EQ(view.categoryPicker()->currentIndex(), 1);   // kept for the next one

    // Ticking every item shows the ready line.
    const auto items = view.model().items();   // a copy: each write reloads the model's list
    for (const auto &item : items) ASSERT_FALSE(view.model().setDone(item.id, true));
    EXPECT_EQ(view.progressText(), QStringLiteral("13 / 13"));
    EXPECT_TRUE(view.showsReady());
    view.checkBoxes().first()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.progressText() == QStringLiteral("12 / 13"); }, patientMs));
    EXPECT_FALSE(view.showsReady());
    EXPECT_EQ(view.sectionHeaders()[0].second, QStringLiteral("3 / 4"));
    EXPECT_EQ(view.sectionHeaders()[1].second, QStringLiteral("4 / 4"));

    // A tick made elsewhere shows on its row and in its section's count.
    ASSERT_FALSE(view.model().setDone(view.model().items(ChecklistCategory::direct).first().id, false));
    EXPECT_FALSE(view.checkBoxes()[4]->isChecked());
    EXPECT_TRUE(view.checkBoxes()[5]->isChecked());
    EXPECT_EQ(view.sectionHeaders()[1].second, QStringLiteral("3 / 4"));
    EXPECT_EQ(view.progressText(), QStringLiteral("11 / 13"));

    const auto folderName = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR");
    const QImage image = view.grab().toImage();
    if (!folderName.isEmpty()) {
        QDir().mkpath(folderName);
        image.save(QDir(folderName).filePath(QStringLiteral("launch-checklist.png")));
    }
    EXPECT_FALSE(image.isNull());
}

TEST_F(ChecklistScreen, ReturnAddsWhileTheCategoryPickerHasTheFocus) {
    LaunchChecklistView view(store);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, patientMs));
    view.titleField()->setText(QStringLiteral("Press release sent"));
    view.categoryPicker()->setCurrentIndex(3);   // Press & Comms
    view.categoryPicker()->setFocus();
    QTest::keyClick(view.categoryPicker(), Qt::Key_Return);
    EXPECT_EQ(view.model().items(ChecklistCategory::general).last().title, QStringLiteral("Press release sent"));
    EXPECT_EQ(view.model().items().size(), 13);
    EXPECT_TRUE(view.titleField()->text().isEmpty());
    QTest::keyClick(view.categoryPicker(), Qt::Key_Return);   // the field is empty now: nothing more
    EXPECT_EQ(view.model().items().size(), 13);
}

TEST_F(ChecklistScreen, DeletingAsksFirst) {
    LaunchChecklistView view(store);
    view.show();
    settleEvents();
    ASSERT_EQ(view.deleteButtons().size(), 12);
    view.deleteButtons().first()->click();
    ASSERT_TRUE(view.deleteConfirmation());
    EXPECT_TRUE(view.deleteConfirmation()->text().contains(QStringLiteral("App Store Connect metadata locked")));
    view.deleteConfirmation()->button(QMessageBox::Cancel)->click();
    settleEvents();
    EXPECT_EQ(view.model().items().size(), 12);

    view.deleteButtons().first()->click();
    ASSERT_TRUE(view.deleteConfirmation());
    for (auto *button : view.deleteConfirmation()->buttons())
        if (view.deleteConfirmation()->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
    settleEvents();
    EXPECT_EQ(view.model().items().size(), 11);
    EXPECT_EQ(view.progressText(), QStringLiteral("0 / 11"));
}
