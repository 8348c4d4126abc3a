#include "competitors/views/CompetitorSpyTrackingRow.h"

#include "search/Tint.h"
#include "search/views/ViewHelpers.h"
#include "ui/views/ElidingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace SearchViews;

CompetitorSpyTrackingRow::CompetitorSpyTrackingRow(bool isTracked, const QString &status, bool statusFailed, QWidget *parent)
    : QWidget(parent), m_tracked(isTracked) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    column->addLayout(row);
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
    // The status has a line of its own under the row, there whether or not it
    // holds a text, so neither the button nor the listing below moves when it comes.
    // One line, cut where the room ends (the whole text in its tooltip).
    auto *line = new ElidingLabel(Qt::ElideRight, this);
    line->setFont(TextStyle::caption());
    line->setFullText(status);
    line->setMinimumHeight(line->fontMetrics().height());
    m_status = line;
    TextStyle::setForeground(m_status, statusFailed ? TextStyle::failure(palette()) : tintColor(Tint::Green, palette()));
    column->addWidget(m_status);
}

QString CompetitorSpyTrackingRow::text() const { return m_text->text(); }
