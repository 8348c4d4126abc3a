/*
 * Builds the shared pieces of the screens: icons, buttons, a scrolling page, an explainer card and
 * a box for selectable code. Symbol names go through icon, which falls back to the desktop's icon
 * theme, and both the buttons and the symbol labels use it. The functions hand back widgets or
 * layouts for the caller to fill or place, and Qt's parent tree owns them once they are placed.
 */
#include "direct/views/DirectWidgets.h"

#include "ui/BackgroundGradient.h"
#include "ui/FeatureHeader.h"
#include "ui/GlassCard.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/SymbolLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace DirectWidgets {

QIcon icon(const QString &symbol, const QColor &tint) {
    const QIcon shared = SymbolIcon::icon(symbol, tint);
    if (!shared.isNull()) return shared;
    // Holds theme names rather than icons, so each call asks the current theme. The fallback
    // ignores the tint, and a symbol missing from the table ends up with a null icon.
    static const QHash<QString, QString> local{
        {QStringLiteral("terminal.fill"), QStringLiteral("utilities-terminal")},
        {QStringLiteral("doc.fill.badge.plus"), QStringLiteral("document-open")},
        {QStringLiteral("doc.fill.badge.gearshape"), QStringLiteral("document-properties")},
        {QStringLiteral("clock"), QStringLiteral("document-open-recent")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("exclamationmark.shield"), QStringLiteral("security-low")},
    };
    return QIcon::fromTheme(local.value(symbol));
}

QWidget *symbolLabel(const QString &symbol, const QString &text, const QFont &font, const QColor &tint, QWidget *parent) {
    return new SymbolLabel(symbol, text, font, tint, parent, &icon);
}

QPushButton *button(const QString &symbol, const QString &text, bool prominent, QWidget *parent) {
    auto *result = new QPushButton(icon(symbol), text, parent);
    result->setDefault(prominent);
    // In a dialog, push buttons are auto-default unless told otherwise, and one with focus would
    // then take the Enter key from the prominent button.
    result->setAutoDefault(false);
    if (prominent) {
        QPalette palette = result->palette();
        // Only the enabled look is tinted: a disabled button keeps the style's own.
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Button, TextStyle::accent(palette));
            palette.setColor(group, QPalette::ButtonText, Qt::white);
        }
        result->setPalette(palette);
    }
    return result;
}

// A font sized in pixels reports a point size of -1. So a 13-point base gives the fixed font 13
// points, while a pixel-sized base leaves it at its own size.
QFont monospaced(const QFont &base) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() : font.pointSizeF());
    return font;
}

// Nests a scroll area, the gradient and a column inside owner, then returns the column for the
// caller to add to below the header. The owner must not have a layout yet, since a widget takes
// only one.
QVBoxLayout *page(QWidget *owner, const QString &title, const QString &subtitle, const QString &symbol) {
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(owner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *background = new BackgroundGradient;
    // The gradient is made without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(background);
    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new FeatureHeader(title, subtitle, symbol));
    return column;
}

GlassCard *explainerCard(const QString &title, QWidget *paragraph, const QString &linkText, const QString &url,
                         QWidget *parent) {
    auto *result = new GlassCard(16, 6, parent);
    auto *stack = result->contentLayout();
    stack->addWidget(symbolLabel(QStringLiteral("questionmark.circle.fill"), title, TextStyle::headline()));
    stack->addWidget(paragraph);
    // Both values go into one arg() call. In two chained calls, a "%2F" in the address would be
    // taken for the second placeholder.
    auto *link = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url, linkText), result);
    link->setTextFormat(Qt::RichText);
    link->setFont(TextStyle::caption());
    link->setOpenExternalLinks(true);
    stack->addWidget(link);
    return result;
}

// Qt's file dialog functions return an empty string when the user cancels; this makes that case
// explicit.
std::optional<QString> chosenPath(const QString &path) {
    if (path.isEmpty()) return std::nullopt;
    return path;
}

void copy(const QString &text) {
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}

// The label is the only place the text is kept; setText and text() go straight to it. The layout's
// margins leave the padding that paintEvent fills around it.
CodeBox::CodeBox(const QFont &font, int padding, qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    m_label = PlainLabel::wrapping({}, font, this);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
}

void CodeBox::setText(const QString &text) { m_label->setText(text); }
QString CodeBox::text() const { return m_label->text(); }

void CodeBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    // A faint veil of the text colour suits light and dark palettes alike: black at 6% over white
    // gives a grey of about 240 out of 255. The label is a child, so it is painted on top.
    fill.setAlphaF(0.06);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, fill);
}
