// The add-locale sheet of the screenshot studio: a save that fails keeps the
// sheet open and says why in it, not only on the studio's status line behind it.
#include "studio/StudioFixture.h"

#include "studio/ScreenshotStudioModel.h"
#include "studio/views/StudioSheets.h"
#include "ui/views/StatusLine.h"

#include "support/SecondConnection.h"

#include <QPushButton>

namespace {

// Makes every insert into the locale entries fail inside SQLite (or stop failing).
void failInsertsOfLocales(const QString &path, bool fail) {
    execOnSecondConnection(path, fail ? QStringLiteral("CREATE TRIGGER sabotage BEFORE INSERT ON ScreenshotLocaleEntry BEGIN "
                                                       "SELECT RAISE(ABORT, 'disk is full'); END")
                                      : QStringLiteral("DROP TRIGGER sabotage"));
}

}

TEST_F(StudioFixture, AFailedLocaleSaveIsSaidInTheAddLocaleSheet) {
    addProject(QStringLiteral("Launch"), 5);
    ScreenshotStudioModel model(store);
    model.screenShown();
    AddScreenshotLocaleSheet sheet(model);
    sheet.show();
    EXPECT_TRUE(sheet.failureLine()->isHidden());

    ASSERT_NO_FATAL_FAILURE(failInsertsOfLocales(folder.path(QStringLiteral("Tolvaren.sqlite")), true));
    sheet.addButton()->click();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    ASSERT_TRUE(sheet.failureLine()->isVisible());
    EXPECT_EQ(sheet.failureLine()->kind(), StatusLine::Kind::failure);
    EXPECT_TRUE(sheet.failureLine()->text().startsWith(QStringLiteral("Couldn't add the locale: "))) << sheet.failureLine()->text();
    EXPECT_TRUE(sheet.failureLine()->text().contains(QStringLiteral("disk is full"))) << sheet.failureLine()->text();
    EXPECT_EQ(model.statusMessage(), sheet.failureLine()->text());   // the studio's line says it too

    ASSERT_NO_FATAL_FAILURE(failInsertsOfLocales(folder.path(QStringLiteral("Tolvaren.sqlite")), false));
    sheet.addButton()->click();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(model.localeEntries().size(), 1);
}
