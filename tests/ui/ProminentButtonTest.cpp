#include "ui/views/ProminentButton.h"
#include "ui/views/TextStyle.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>

namespace {
// The fill a button paints well inside its frame, away from the label.
QColor fillOf(QPushButton &button) {
    button.resize(160, 40);
    const QImage image = button.grab().toImage();
    return image.pixelColor(8, image.height() / 2);
}

int distance(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}
}

TEST(ProminentButton, DisabledLooksDifferentFromEnabled) {
    QPushButton enabled(QStringLiteral("Push"));
    makeProminent(&enabled);
    QPushButton disabled(QStringLiteral("Push"));
    makeProminent(&disabled);
    disabled.setEnabled(false);

    const QColor accent = TextStyle::accent(enabled.palette());
    const QColor enabledFill = fillOf(enabled);
    const QColor disabledFill = fillOf(disabled);
    // The style shades the fill, so the enabled one is near the accent, not equal to it.
    EXPECT_LT(distance(enabledFill, accent), distance(disabledFill, accent));
    EXPECT_GT(distance(disabledFill, enabledFill), 60)
        << enabledFill.name().toStdString() << " " << disabledFill.name().toStdString();
}
