/*
 * Builds a settings tab as one scrolling column. addSection appends an optional header, a card and
 * an optional footer, and returns the card's layout for the caller to fill, by hand or through
 * addSwitchRow. finish ends the column with a stretch, so it has to come after the last section.
 */
#include "app/views/settings/SettingsForm.h"

#include "ui/views/GlassCard.h"
#include "ui/views/TextStyle.h"
#include "ui/views/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingsForm::SettingsForm(QWidget *parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_page = new QWidget;
    m_column = new QVBoxLayout(m_page);
    m_column->setContentsMargins(20, 16, 20, 16);
    m_column->setSpacing(6);
    setWidget(m_page);
}

QVBoxLayout *SettingsForm::addSection(const QString &header, const QString &footer) {
    // The gap goes in only when the column already holds something, so the first section starts
    // right at the top margin.
    if (m_column->count() > 0) m_column->addSpacing(14);
    if (!header.isEmpty()) {
        auto *label = new QLabel(header, m_page);
        label->setFont(TextStyle::headline());
        // Markup characters in a header are shown as typed, not interpreted.
        label->setTextFormat(Qt::PlainText);
        m_column->addWidget(label);
    }
    auto *card = new GlassCard(10, m_page);
    card->contentLayout()->setContentsMargins(14, 12, 14, 12);
    card->contentLayout()->setSpacing(10);
    m_column->addWidget(card);
    if (!footer.isEmpty()) m_column->addWidget(captionLabel(footer, m_page));
    return card->contentLayout();
}

// The stretch takes up the spare height of a tall window, so short forms stay packed at the top.
void SettingsForm::finish() { m_column->addStretch(1); }

QLabel *SettingsForm::captionLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(TextStyle::caption());
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    TextStyle::makeSecondary(label);
    return label;
}

ToggleSwitch *SettingsForm::addSwitchRow(QVBoxLayout *section, const QString &title, const QString &description,
                                         QWidget *leading) {
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    if (leading) row->addWidget(leading, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The labels and the switch start without a parent; they get one when the row joins a section
    // layout that belongs to a widget.
    auto *titleLabel = new QLabel(title);
    titleLabel->setFont(TextStyle::headline());
    titleLabel->setTextFormat(Qt::PlainText);
    texts->addWidget(titleLabel);
    if (!description.isEmpty()) texts->addWidget(captionLabel(description));
    row->addLayout(texts, 1);
    auto *toggle = new ToggleSwitch;
    toggle->setAccessibleName(title);
    titleLabel->setBuddy(toggle);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    section->addLayout(row);
    return toggle;
}
