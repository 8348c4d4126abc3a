/*
 * Lays out a symbol tile beside a title stacked over a subtitle. The tile reads its colours from
 * the palette at each paint, while the subtitle carries a palette of its own that applyColours()
 * renews when the header's changes. Both labels must exist before applyColours() or the text
 * getters run.
 */
#include "ui/views/FeatureHeader.h"

#include "ui/SymbolIcon.h"
#include "ui/views/GlassCard.h"
#include "ui/views/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

SymbolTile::SymbolTile(QString symbol, QWidget *parent) : QWidget(parent), m_symbol(std::move(symbol)) {
    setFixedSize(52, 52);
}

void SymbolTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    GlassCard::paintGlass(painter, QRectF(rect()), 14, palette());
    // Read the icon at paint time so a new accent colour shows at once.
    const QIcon icon = SymbolIcon::icon(m_symbol, TextStyle::accent(palette()));
    // 12 + 28 + 12 fills the tile's 52, so the icon sits centred.
    if (!icon.isNull()) icon.paint(&painter, QRect(12, 12, 28, 28));
}

FeatureHeader::FeatureHeader(const QString &title, const QString &subtitle, const QString &symbol, QWidget *parent)
    : QWidget(parent), m_symbol(symbol) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new SymbolTile(symbol, this), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(TextStyle::largeTitle());
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->setAlignment(texts, Qt::AlignTop);
    applyColours();
}

QString FeatureHeader::title() const { return m_title->text(); }
QString FeatureHeader::subtitle() const { return m_subtitle->text(); }

void FeatureHeader::applyColours() {
    QPalette palette = m_subtitle->palette();
    // The colour derives from the header's palette, because the subtitle's was already altered by
    // the previous call.
    palette.setColor(QPalette::WindowText, TextStyle::secondary(this->palette()));
    m_subtitle->setPalette(palette);
}

void FeatureHeader::changeEvent(QEvent *event) {
    // Only the child's palette is set, so this doesn't trigger another PaletteChange here.
    if (event->type() == QEvent::PaletteChange) applyColours();
    QWidget::changeEvent(event);
}
