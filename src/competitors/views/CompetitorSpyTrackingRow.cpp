#include "competitors/views/CompetitorSpyTrackingRow.h"

#include "search/Tint.h"
#include "search/views/ViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace SearchViews;

CompetitorSpyTrackingRow::CompetitorSpyTrackingRow(bool isTracked, const QString &status, bool statusFailed, QWidget *parent)
    : QWidget(parent), m_tracked(isTracked) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(iconLabel(QStringLiteral("antenna.radiowaves.left.and.right"), TextStyle::accent(palette()), 18, this));
    if (isTracked) {
        m_text = textLabel(QStringLiteral("Tracking changes for this app"), semibold(TextStyle::callout()), this);
        m_button = new QPushButton(SymbolIcon::icon(QStringLiteral("eye.slash"), TextStyle::failure(palette())),
                                   QStringLiteral("Stop tracking"), this);
        tintButton(m_button, TextStyle::failure(palette()));
        connect(m_button, &QPushButton::clicked, this, &CompetitorSpyTrackingRow::stopRequested);
    } else {
        m_text = textLabel(QStringLiteral("Track this app's changes over time"), TextStyle::callout(), this);
        m_button = new QPushButton(SymbolIcon::icon(QStringLiteral("plus.circle.fill"), palette().color(QPalette::HighlightedText)),
                                   QStringLiteral("Track"), this);
        makeProminent(m_button);
        connect(m_button, &QPushButton::clicked, this, &CompetitorSpyTrackingRow::trackRequested);
    }
    row->addWidget(m_text);
    row->addStretch();
    row->addWidget(m_button);
    if (!status.isEmpty()) {
        m_status = textLabel(status, TextStyle::caption(), this);
        m_status->setWordWrap(true);
        m_status->setMaximumWidth(320);
        TextStyle::setForeground(m_status, statusFailed ? TextStyle::failure(palette()) : tintColor(Tint::Green, palette()));
        row->addWidget(m_status);
    }
}

QString CompetitorSpyTrackingRow::text() const { return m_text->text(); }
