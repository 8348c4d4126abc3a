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
    m_caption->setFixedHeight(QFontMetrics(m_caption->font()).lineSpacing() * 2);
    column->addWidget(m_label);
    column->addWidget(m_value);
    column->addWidget(m_caption);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString MetricTile::label() const { return m_label->text(); }
QString MetricTile::value() const { return m_value->text(); }
QString MetricTile::caption() const { return m_caption->text(); }
