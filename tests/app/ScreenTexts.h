#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <algorithm>

// What a user reads on a screen, for the tests that build screens as a table.
namespace ScreenTexts {

// Visible labels and buttons, and every entry of a visible picker.
inline QStringList visibleTexts(QWidget *root) {
    QStringList texts;
    for (auto *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root)) texts << label->text();
    for (auto *button : root->findChildren<QAbstractButton *>())
        if (button->isVisibleTo(root)) texts << button->text();
    for (auto *picker : root->findChildren<QComboBox *>())
        if (picker->isVisibleTo(root))
            for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
    return texts;
}

inline bool showsText(QWidget *root, const QString &text) {
    const auto texts = visibleTexts(root);
    return std::any_of(texts.begin(), texts.end(), [&](const QString &shown) { return shown.contains(text); });
}

// The visible, enabled button with exactly this text, if any.
inline QAbstractButton *visibleButton(QWidget *root, const QString &text) {
    for (auto *button : root->findChildren<QAbstractButton *>())
        if (button->isVisibleTo(root) && button->isEnabled() && button->text() == text) return button;
    return nullptr;
}

}
