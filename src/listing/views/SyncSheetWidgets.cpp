/*
 * Draws the rounded panel, lays out the busy line and derives the fonts used inside the sync
 * sheets.
 */
#include "listing/views/SyncSheetWidgets.h"

#include "ui/views/TextStyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

SheetPanel::SheetPanel(QWidget *parent, qreal radius) : QWidget(parent), m_radius(radius) {}

void SheetPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor window = palette().color(QPalette::Window);
    // A shade a little away from the window colour: darker on light themes, lighter on dark ones.
    const QColor fill = window.lightnessF() < 0.5 ? window.lighter(135) : window.darker(106);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, fill);
}

ProgressLine::ProgressLine(const QString &text, bool centred, QWidget *parent) : QWidget(parent) {
    // The cast gives both branches of the conditional one common type, the base class of the two
    // layouts.
    auto *layout = centred ? static_cast<QBoxLayout *>(new QVBoxLayout(this)) : new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_bar = new QProgressBar(this);
    // An empty range from 0 to 0 makes QProgressBar show a moving busy indicator.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(120, 6);
    m_label = new QLabel(text, this);
    m_label->setTextFormat(Qt::PlainText);
    if (centred) {
        layout->addWidget(m_bar, 0, Qt::AlignHCenter);
        layout->addWidget(m_label, 0, Qt::AlignHCenter);
    } else {
        layout->addWidget(m_bar, 0, Qt::AlignVCenter);
        layout->addWidget(m_label, 1);
    }
}

void ProgressLine::setText(const QString &text) { m_label->setText(text); }
QString ProgressLine::text() const { return m_label->text(); }

namespace SyncSheetStyle {

QFont caption2() {
    QFont font = TextStyle::caption();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

// Takes over only the size of the base font, so weight is lost: apply semibold() to the result,
// not to the argument.
QFont monospaced(const QFont &base) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF());
    return font;
}

QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

}
