#include "search/views/MetricTile.h"

#include "search/views/ViewHelpers.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

using namespace SearchViews;

MetricTile::MetricTile(const QString &label, const QString &value, const QColor &tint, const QString &caption, QWidget *parent)
    : GlassCard(16, parent) {
    auto *column = contentLayout();
    column->setSpacing(6);
    m_label = secondaryLabel(label.toUpper(), semibold(TextStyle::caption()), this);
    m_value = textLabel(value, QFont(), this);
    QFont big = TextStyle::body();
    big.setPixelSize(32);
    big.setWeight(QFont::Bold);
    m_value->setFont(big);
    TextStyle::setForeground(m_value, tint);
    m_caption = secondaryLabel(caption, TextStyle::caption(), this);
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Two lines at least; a narrow tile (five in a row of a small window) wraps to more, never cuts.
    m_caption->setMinimumHeight(QFontMetrics(m_caption->font()).lineSpacing() * 2);
    column->addWidget(m_label);
    column->addWidget(m_value);
    column->addWidget(m_caption, 1);
    // As tall as the row: the tallest caption gives every tile its height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString MetricTile::label() const { return m_label->text(); }
QString MetricTile::value() const { return m_value->text(); }
QString MetricTile::caption() const { return m_caption->text(); }
