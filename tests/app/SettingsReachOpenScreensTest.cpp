// A change made in the settings window reaches the screens already open.
#include "ai/AIKeys.h"
#include "ai/views/AIAssistantCard.h"
#include "app/views/settings/OnDeviceModelSettingsView.h"
#include "FakeModel.h"
#include "listing/views/MetadataEditorView.h"
#include "platform/Defaults.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/SidebarSelectionStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString reasonShown(AIAssistantCard &card) {
    QStringList texts;
    for (auto *label : card.unavailableArea()->findChildren<QLabel *>()) texts.append(label->text());
    return texts.join(QLatin1Char('\n'));
}

void typeAddress(OnDeviceModelSettingsView &tab, const QUrl &address) {
    tab.endpointField()->selectAll();
    QTest::keyClicks(tab.endpointField(), address.toString());
}

}

// The editor is opened first, its model unreachable; the address of a working
// server typed in Settings → On-device model reaches its card without leaving it.
TEST(SettingsReachOpenScreens, TheEditorsAssistantFollowsTheModelAddress) {
    // The store the settings window writes and every screen reads (this test program's own file).
    auto &settings = Defaults::shared();
    QTcpServer closedServer;
    closedServer.listen(QHostAddress::LocalHost);
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedServer.serverPort()));
    closedServer.close();
    settings.setValue(AIKeys::endpoint, closed.toString());

    TempFolder folder;
    ObjectStore store;
    ASSERT_FALSE(store.open(folder.path(QStringLiteral("Tolvaren.sqlite"))));
    auto draft = MetadataDraft::create(QStringLiteral("Tally project"));
    draft.appName = QStringLiteral("Tally");
    ASSERT_FALSE(store.insert(draft));
    SidebarSelectionStore navigation;
    MetadataEditorView editor(store, navigation, Clock::system());
    editor.resize(1000, 900);
    editor.show();
    auto *card = editor.findChild<AIAssistantCard *>();
    ASSERT_TRUE(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->unavailableArea()->isVisible() && reasonShown(*card).contains(QStringLiteral("Nothing answers at ")); },
                                patientMs))
        << reasonShown(*card).toStdString();
    EXPECT_TRUE(reasonShown(*card).contains(closed.toString()));

    FakeModel model("Count anything, fast");
    OnDeviceModelSettingsView tab(settings);
    typeAddress(tab, model.endpoint().baseUrl);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->generateButton()->isVisible(); }, patientMs)) << reasonShown(*card).toStdString();
    EXPECT_FALSE(card->unavailableArea()->isVisible());

    // What the card writes now comes from the new address.
    card->generateButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->model().hasResult(); }, patientMs));
    EXPECT_EQ(card->model().result(), QStringLiteral("Count anything, fast"));
    EXPECT_EQ(model.chats().size(), 1);

    // And back to an address where nothing answers: the open card says so again.
    typeAddress(tab, closed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->unavailableArea()->isVisible() && reasonShown(*card).contains(closed.toString()); },
                                patientMs))
        << reasonShown(*card).toStdString();
    settings.remove(AIKeys::endpoint);
}
