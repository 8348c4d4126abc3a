#pragma once

// What every list of the account's apps does with a large account, whichever
// screen opens it: one column that scrolls inside the window, the filter field
// focused, typing narrows the rows, Down and Enter choose from the field.
// Header-only: each screen's test program includes it and links the shared widgets.
#include "connect/ASCRecords.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "ui/views/AppPickerPopup.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace AppPickerChecks {

constexpr int largeAccount = 230;

// The names a picker lists, in its order.
inline QStringList itemTexts(const QComboBox &picker) {
    QStringList texts;
    for (int i = 0; i < picker.count(); ++i) texts.append(picker.itemText(i));
    return texts;
}
// The names of a model's apps, in its order.
inline QStringList appNames(const QList<ASCApp> &apps) {
    QStringList names;
    for (const auto &app : apps) names.append(app.name);
    return names;
}
constexpr QSize smallestWindow(960, 600);

// The App Store Connect answer listing `count` apps: ids "a1"…, names "App 001"…, bundles "com.example.app1"….
inline QByteArray appsBody(int count = largeAccount) {
    QJsonArray data;
    for (int i = 1; i <= count; ++i)
        data.append(QJsonObject{{"type", "apps"},
                                {"id", QStringLiteral("a%1").arg(i)},
                                {"attributes", QJsonObject{{"name", QStringLiteral("App %1").arg(i, 3, 10, QLatin1Char('0'))},
                                                           {"bundleId", QStringLiteral("com.example.app%1").arg(i)},
                                                           {"sku", QStringLiteral("S%1").arg(i)},
                                                           {"primaryLocale", "en-US"}}}});
    return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}

struct Expected {
    int rows = largeAccount;   // rows before typing
    QString firstRow;           // the first of them, as visibleEntries() reads it
    QString typed = QStringLiteral("app 21");
    int matching = 10;         // rows left by the typing ("App 210"…"App 219"), plus any kept in view
    QString firstMatch;         // the first row left
    QString screenshot;         // the name the open list is kept under (Screenshot::capture)
};

// `open` opens the list from the keyboard (the screen's button focused, Space);
// `popup` then gives the list. Down and Enter choose the second row left by
// the typing ("App 211"), and the list closes.
inline void expectLargeListTakesTypingAndEnter(QWidget &window, QWidget &button, const std::function<AppPickerPopup *()> &popup,
                                               const Expected &expected) {
    EXPECT_TRUE(button.focusPolicy() & Qt::TabFocus);
    window.activateWindow();
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup() && popup()->isVisible(); }, patientMs));
    AppPickerPopup &list = *popup();
    EXPECT_EQ(list.visibleEntries().size(), expected.rows);
    EXPECT_EQ(list.visibleEntries().value(0), expected.firstRow);
    // One column that scrolls, inside the window.
    const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
    EXPECT_TRUE(inside.contains(list.geometry())) << list.geometry().height() << " in " << inside.height();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.list().verticalScrollBar()->maximum() > 0; }, patientMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.filterField().hasFocus(); }, patientMs));
    if (!expected.screenshot.isEmpty()) Screenshot::capture(list, expected.screenshot);

    // Typing narrows the list; Down and Enter choose from the field.
    QTest::keyClicks(&list.filterField(), expected.typed);
    EXPECT_EQ(list.visibleEntries().size(), expected.matching);
    EXPECT_EQ(list.visibleEntries().value(0), expected.firstMatch);
    QTest::keyClick(&list.filterField(), Qt::Key_Down);
    QTest::keyClick(&list.filterField(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup(); }, patientMs));
}

}
