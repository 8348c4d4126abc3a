/*
 * Shows one message with a symbol and colour chosen by its kind. Every change goes through
 * setStatus, clear included, which also decides whether the line is seen at all: an empty text
 * hides the whole widget, so callers needn't hide it themselves.
 */
#include "ui/views/StatusLine.h"

#include "ui/SymbolIcon.h"
#include "ui/views/TextStyle.h"
#include "ui/views/OutcomeText.h"

#include <QHBoxLayout>
#include <QLabel>

StatusLine::StatusLine(QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(16, 16);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    // A failure may quote a service whose words hold runs without a place to wrap.
    m_text = new OutcomeText(QString(), this);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFont(TextStyle::callout());
    row->addWidget(m_text, 1);
    // Starts the line hidden, since clear sets an empty text.
    clear();
}

void StatusLine::setStatus(const QString &text, Kind kind) {
    m_kind = kind;
    m_text->setText(text);
    QColor colour;
    QString symbol;
    switch (kind) {
    // No symbol is set, which tells this kind from info in the same colour.
    case Kind::neutral: colour = TextStyle::secondary(palette()); break;
    case Kind::success: colour = TextStyle::success(palette()); symbol = QStringLiteral("checkmark.circle.fill"); break;
    case Kind::failure: colour = TextStyle::failure(palette()); symbol = QStringLiteral("exclamationmark.triangle.fill"); break;
    case Kind::warning: colour = TextStyle::warning(palette()); symbol = QStringLiteral("exclamationmark.triangle.fill"); break;
    case Kind::info: colour = TextStyle::secondary(palette()); symbol = QStringLiteral("info.circle"); break;
    }
    TextStyle::setForeground(m_text, colour);
    m_icon->setPixmap(symbol.isEmpty() ? QPixmap() : SymbolIcon::icon(symbol, colour).pixmap(16, 16));
    // A hidden icon gives up its place in the row, so neutral text starts at the left edge.
    m_icon->setVisible(!symbol.isEmpty());
    setVisible(!text.isEmpty());
}

void StatusLine::clear() { setStatus({}, Kind::neutral); }

QString StatusLine::text() const { return m_text->text(); }
