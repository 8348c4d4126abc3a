/*
 * Lays out one store search result as a card: icon on the left, name, seller and a line of facts
 * beside it. The constructor builds everything from its own copy of the app; afterwards the icon
 * alone changes, when the shared loader announces this app's artwork. The loader is held by a
 * guarded pointer that becomes null if the loader is destroyed, so it is checked before use. The
 * context menu shows the actions collected during construction.
 */
#include "search/views/AppCard.h"

#include "search/KeywordInsight.h"
#include "search/views/ArtworkLoader.h"
#include "search/views/ViewHelpers.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace SearchViews;

namespace {

constexpr int kCardIcon = 56;

// A faint veil over the window colour, white on dark and black on light; a window lightness below
// 0.5 counts as dark. Also the base of the icon placeholder.
QColor panelColour(const QPalette &palette) {
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    return dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 13);
}

}

AppCard::AppCard(AppResult app, ArtworkLoader *artwork, QWidget *parent)
    : QWidget(parent), m_app(std::move(app)), m_artwork(artwork), m_icon(new QLabel(this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    m_icon->setFixedSize(kCardIcon, kCardIcon);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    // Two lines at most, the second cut with "…" (whole in the tooltip).
    auto *name = PlainLabel::eliding(m_app.trackName, semibold(TextStyle::subheadline()), this);
    // Ignored makes the layout disregard the text's preferred width, so a long name cannot widen
    // the card. The seller gets the same.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setMaximumLines(2);
    auto *seller = PlainLabel::eliding(m_app.sellerName, TextStyle::caption(), this);
    TextStyle::makeSecondary(seller);
    seller->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(name);
    column->addWidget(seller);

    auto *facts = new QHBoxLayout;
    facts->setSpacing(8);
    const auto caption = monospacedDigits(TextStyle::caption());
    const auto yellow = tintColor(Tint::Yellow, palette());
    facts->addWidget(iconLabel(QStringLiteral("star.fill"), yellow, 11, this));
    auto *rating = textLabel(formatRating(m_app.averageRating), caption, this);
    TextStyle::setForeground(rating, yellow);
    facts->addWidget(rating);
    facts->addWidget(secondaryLabel(QStringLiteral("(%1)").arg(m_app.ratingCount), caption, this));
    facts->addWidget(secondaryLabel(priceText(m_app.price), caption, this));
    facts->addStretch(1);
    column->addLayout(facts);
    column->addStretch(1);
    row->addLayout(column, 1);

    if (m_app.appStoreURL) {
        auto *open = new QAction(QStringLiteral("Open in App Store"), this);
        const auto url = *m_app.appStoreURL;
        // The action belongs to the card and captures the address by value; m_actions just lists
        // it for the menu.
        connect(open, &QAction::triggered, this, [url] { QDesktopServices::openUrl(url); });
        m_actions.append(open);
    }
    if (m_artwork) connect(m_artwork, &ArtworkLoader::loaded, this, [this](const QUrl &url) {
        // The loader reports each image it loads to every card, so the address is compared first.
        // An app without artwork never matches.
        if (m_app.artworkURL && url == *m_app.artworkURL) showArtwork();
    });
    showArtwork();
    setToolTip(m_app.trackName);
}

// Two decimals: 0.99 gives "$0.99" and 2 gives "$2.00". Zero and negative prices both read "Free".
QString AppCard::priceText(double price) { return price > 0 ? QString::asprintf("$%.2f", price) : QStringLiteral("Free"); }

QList<QAction *> AppCard::menuActions() const { return m_actions; }

// Safe to repeat: asking the loader either returns the image or leaves the placeholder in place.
// With no address or no loader, the placeholder is drawn.
void AppCard::showArtwork() {
    std::optional<QImage> image;
    if (m_app.artworkURL && m_artwork) image = m_artwork->image(*m_app.artworkURL);
    m_icon->setPixmap(ArtworkLoader::roundedIcon(image, kCardIcon, 12, panelColour(palette()).darker(110), devicePixelRatioF()));
}

void AppCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(panelColour(palette()));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

void AppCard::contextMenuEvent(QContextMenuEvent *event) {
    // Without a store page there are no actions, and no empty menu pops up.
    if (m_actions.isEmpty()) return;
    QMenu menu(this);
    menu.addActions(m_actions);
    menu.exec(event->globalPos());
}
