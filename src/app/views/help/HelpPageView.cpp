/*
 * Builds one help page as a column of widgets: a header with title and subtitle, then the page's
 * blocks in order. The page's constructor does all the building; it sends sections and cards to
 * their own makers, and running text passes through makeText, which converts the Markdown and ties
 * link clicks to the page's signal. There is no way to refill a page, so another topic needs a new
 * view. Fonts and colours are set while building, except the card's background, which is painted
 * from its stored tint.
 */
#include "app/views/help/HelpPageView.h"

#include "app/help/HelpMarkdown.h"
#include "app/help/HelpSymbols.h"
#include "ui/views/TextStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kPageSpacing = 20;
constexpr int kHeaderSpacing = 6;
constexpr int kHeaderBottom = 14;
constexpr int kSectionSpacing = 10;
constexpr int kSectionBottom = 18;
constexpr int kBulletSpacing = 6;
constexpr int kCardInset = 14;
constexpr int kCardSpacing = 10;
constexpr int kCardIconSize = 18;
constexpr qreal kCardRadius = 12;
const QString kBullet = QStringLiteral("\u2022 ");

// A QFont holds its size in points or in pixels, and pointSizeF() is -1 when pixels were used, so
// the unit the base font has is the one scaled. At a factor of 1.15, 13 pt becomes 14.95 pt, while
// 16 px becomes 18.4 and is rounded to 18.
QFont scaledFont(const QFont &base, qreal factor, bool bold) {
    QFont font = base;
    if (base.pointSizeF() > 0) {
        font.setPointSizeF(base.pointSizeF() * factor);
    } else {
        font.setPixelSize(qRound(base.pixelSize() * factor));
    }
    font.setBold(bold);
    return font;
}

// The layout is installed on `owner`, which then owns it, so `owner` must not have a layout yet.
QVBoxLayout *column(QWidget *owner, int spacing, int bottomMargin = 0) {
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, bottomMargin);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

HelpInfoCard::HelpInfoCard(const QColor &tint, const QString &icon, QWidget *content, QWidget *parent)
    : QFrame(parent), m_tint(tint) {
    setObjectName(QStringLiteral("helpCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    row->setSpacing(kCardSpacing);
    auto *mark = new QLabel(this);
    mark->setObjectName(QStringLiteral("helpCardIcon"));
    mark->setPixmap(Help::tintedSymbol(icon, tint, kCardIconSize, devicePixelRatioF()));
    mark->setFixedSize(kCardIconSize, kCardIconSize);
    mark->setAccessibleName(icon);
    // The stretch below the icon keeps it at the top edge when the text beside it wraps to several
    // lines.
    auto *markColumn = new QVBoxLayout;
    markColumn->setContentsMargins(0, 0, 0, 0);
    markColumn->addWidget(mark);
    markColumn->addStretch(1);
    row->addLayout(markColumn);
    auto *body = new QWidget(this);
    // Adding `content` to this layout reparents it to the body, so the card owns it from here and
    // callers may pass a widget without a parent.
    column(body, kBulletSpacing)->addWidget(content);
    row->addWidget(body, 1);
}

void HelpInfoCard::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The alpha is set on a copy, so tint() still returns the full colour. The shape is taken from
    // rect() at each paint and so follows resizing.
    QColor fill = m_tint;
    fill.setAlphaF(0.1f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    painter.fillPath(path, fill);
}

HelpPageView::HelpPageView(const HelpPage &page, QWidget *parent) : QWidget(parent), m_topic(page.topic) {
    setObjectName(QStringLiteral("helpPage"));
    auto *layout = column(this, kPageSpacing);

    auto *header = new QWidget(this);
    auto *headerLayout = column(header, kHeaderSpacing, kHeaderBottom);
    m_title = new QLabel(page.title, header);
    m_title->setObjectName(QStringLiteral("helpPageTitle"));
    // As plain text a title with "<" or "&" shows as written, and headerTitle() reads back the
    // same string.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(TextStyle::largeTitle());
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    headerLayout->addWidget(m_title);
    auto *subtitle = makeText(page.subtitle, header);
    subtitle->setObjectName(QStringLiteral("helpPageSubtitle"));
    subtitle->setFont(scaledFont(TextStyle::body(), 1.15, false));
    // palette() gives a read-only reference, so the change is made on a copy and set back.
    auto subtitlePalette = subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, TextStyle::secondary(palette()));
    subtitle->setPalette(subtitlePalette);
    headerLayout->addWidget(subtitle);
    layout->addWidget(header);

    for (const auto &block : page.blocks) {
        switch (block.kind) {
        case HelpBlock::Kind::Section: layout->addWidget(makeSection(block)); break;
        case HelpBlock::Kind::Card: layout->addWidget(makeCard(block)); break;
        case HelpBlock::Kind::Text: {
            auto *paragraph = makeText(block.text, this);
            paragraph->setObjectName(QStringLiteral("helpParagraph"));
            layout->addWidget(paragraph);
            break;
        }
        }
    }
}

QString HelpPageView::headerTitle() const { return m_title->text(); }

// Names are compared exactly, case included: "green" gives the fixed green, while "Green", an
// empty name or an unknown one gives the palette's accent.
QColor HelpPageView::tintColor(const QString &tint, const QPalette &palette) {
    if (tint == QLatin1String("green")) return QColor(0x34, 0xc7, 0x59);
    if (tint == QLatin1String("purple")) return QColor(0xaf, 0x52, 0xde);
    if (tint == QLatin1String("orange")) return QColor(0xff, 0x95, 0x00);
    if (tint == QLatin1String("blue")) return QColor(0x00, 0x7a, 0xff);
    return TextStyle::accent(palette);
}

QLabel *HelpPageView::makeText(const QString &markdown, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(Help::markdownToHtml(markdown));
    label->setWordWrap(true);
    // With this on, QLabel would open links itself instead of emitting linkActivated, and the
    // connection below would get nothing.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(label, &QLabel::linkActivated, this, &HelpPageView::linkActivated);
    return label;
}

QWidget *HelpPageView::makeSection(const HelpBlock &block) {
    auto *section = new QWidget(this);
    section->setObjectName(QStringLiteral("helpSection"));
    auto *sectionLayout = column(section, kSectionSpacing, kSectionBottom);
    auto *heading = new QLabel(block.title, section);
    heading->setObjectName(QStringLiteral("helpSectionTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setFont(scaledFont(TextStyle::body(), 1.3, true));
    sectionLayout->addWidget(heading);
    // Bullets win over text: when a section has any, its block.text isn't shown.
    if (block.bullets.isEmpty()) {
        auto *paragraph = makeText(block.text, section);
        paragraph->setObjectName(QStringLiteral("helpParagraph"));
        sectionLayout->addWidget(paragraph);
    } else {
        auto *list = new QWidget(section);
        list->setObjectName(QStringLiteral("helpBullets"));
        auto *listLayout = column(list, kBulletSpacing);
        for (const auto &item : block.bullets) {
            auto *bullet = makeText(kBullet + item, list);
            bullet->setObjectName(QStringLiteral("helpBullet"));
            listLayout->addWidget(bullet);
        }
        sectionLayout->addWidget(list);
    }
    return section;
}

QWidget *HelpPageView::makeCard(const HelpBlock &block) {
    const auto tint = tintColor(block.tint, palette());
    // Made without a parent because the card doesn't exist yet; the card's constructor adopts it.
    // Its links are still connected to this page.
    auto *text = makeText(block.text, nullptr);
    auto *card = new HelpInfoCard(tint, block.icon, text, this);
    text->setObjectName(QStringLiteral("helpCardText"));
    return card;
}
