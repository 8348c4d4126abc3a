/*
 * Shows the listing's locales as a strip of chips and reports what the user clicks, without
 * changing listing data itself. The owner hands the slots and the active code to setSlots, which
 * builds a LocaleChip per slot in a wrapping layout. Clicks travel outward: a chip emits its
 * slot's id or the slot itself, and the strip passes that on under its own signals. A click does
 * not move the highlight; it moves when the owner calls setSlots again with another active code.
 */
#include "listing/views/LocaleStrip.h"

#include "listing/LocaleLabels.h"
#include "listing/views/ListingWidgets.h"
#include "ui/SymbolIcon.h"
#include "ui/views/CapsuleLabel.h"
#include "ui/views/FlowLayout.h"
#include "ui/views/SymbolLabel.h"
#include "ui/views/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace {

QFont semiboldCallout() {
    QFont font = TextStyle::callout();
    font.setWeight(QFont::DemiBold);
    return font;
}

}

// The slot decides the chip's shape: a primary slot gets the badge, another slot with a localeID
// gets the remove button, and one with neither gets just its label. m_remove stays null in the
// first and last case, so callers of removeButton() must check it.
LocaleChip::LocaleChip(const LocaleSlot &slot, bool active, QWidget *parent) : QWidget(parent), m_slot(slot), m_active(active) {
    setObjectName(QStringLiteral("localeChip"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(4);

    auto *select = new QToolButton(this);
    select->setAutoRaise(true);
    select->setText(Listing::chipText(slot.id));
    select->setFont(semiboldCallout());
    select->setCursor(Qt::PointingHandCursor);
    select->setFocusPolicy(Qt::StrongFocus);
    select->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; background: transparent; }"));
    // Reads m_slot, the chip's own copy, because the constructor's reference may be gone by the
    // time of the click.
    connect(select, &QToolButton::clicked, this, [this] { Q_EMIT selected(m_slot.id); });
    row->addWidget(select);
    m_select = select;

    if (slot.isPrimary) {
        auto *badge = new CapsuleLabel(QStringLiteral("primary"), this);
        QFont font = TextStyle::caption();
        // Nine tenths of the caption size, but at least 7 points: 10 gives 9, while 7.5 would give
        // 6.75 and is raised to 7.
        font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.9));
        font.setWeight(QFont::Bold);
        badge->setFont(font);
        badge->setPadding(4, 1);
        const QColor tint = TextStyle::accent(palette());
        badge->setColors(tint, ListingColors::withAlpha(tint, 0.18));
        row->addWidget(badge);
    } else if (slot.localeID) {
        auto *remove = new QToolButton(this);
        remove->setAutoRaise(true);
        remove->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), ListingColors::withAlpha(palette().color(QPalette::WindowText), 0.6)));
        remove->setIconSize(QSize(12, 12));
        remove->setToolTip(QStringLiteral("Remove ") + slot.id);
        remove->setAccessibleName(QStringLiteral("Remove ") + slot.id);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; background: transparent; }"));
        connect(remove, &QToolButton::clicked, this, [this] { Q_EMIT removeRequested(m_slot); });
        row->addWidget(remove);
        m_remove = remove;
    }
}

QString LocaleChip::text() const { return m_select->text(); }

void LocaleChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 1.5 wide and centred on the path, so an inset of half that keeps it inside
    // the widget instead of being clipped.
    const QRectF area = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(area, area.height() / 2, area.height() / 2);
    const QColor accent = TextStyle::accent(palette());
    painter.fillPath(path, m_active ? ListingColors::withAlpha(accent, 0.18)
                                    : ListingColors::withAlpha(TextStyle::secondary(palette()), 0.08));
    if (m_active) {
        painter.setPen(QPen(accent, 1.5));
        painter.drawPath(path);
    }
}

LocaleStrip::LocaleStrip(QWidget *parent) : GlassCard(14, parent) {
    setObjectName(QStringLiteral("localeStrip"));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    contentLayout()->addLayout(row);

    auto *title = new SymbolLabel(QStringLiteral("globe"), QStringLiteral("Locales"), this);
    title->setTextFont(TextStyle::subheadline());
    row->addWidget(title, 0, Qt::AlignVCenter);

    // The chips wrap onto further lines where the card is narrow: each keeps
    // its whole width, remove button included.
    m_chipRow = new QWidget(this);
    m_chipLayout = new FlowLayout(m_chipRow, 6);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height of the chip row depends on how many lines its width forces, so the surrounding
    // layout has to ask for it by width.
    policy.setHeightForWidth(true);
    m_chipRow->setSizePolicy(policy);
    // The stretch gives spare width to the chips and keeps the three buttons at the trailing edge.
    row->addWidget(m_chipRow, 1);

    m_add = symbolButton(QStringLiteral("plus"), QStringLiteral("Add locale"), this);
    connect(m_add, &QPushButton::clicked, this, &LocaleStrip::addRequested);
    row->addWidget(m_add);
    m_translate = symbolButton(QStringLiteral("sparkles"), QStringLiteral("Translate with AI"), this);
    connect(m_translate, &QPushButton::clicked, this, &LocaleStrip::translateRequested);
    row->addWidget(m_translate);
    m_push = symbolButton(QStringLiteral("arrow.up.to.line"), QStringLiteral("Push to ASC"), this);
    makeProminent(m_push);
    connect(m_push, &QPushButton::clicked, this, &LocaleStrip::pushRequested);
    row->addWidget(m_push);
}

void LocaleStrip::setSlots(const QList<LocaleSlot> &slotList, const QString &activeCode) {
    // An empty list with an empty code equals the initial members, so m_built is what lets the
    // first call through. Later calls with equal input leave the existing chips, and any focus in
    // them, alone.
    if (m_built && slotList == m_slots && activeCode == m_activeCode) return;
    m_built = true;
    m_slots = slotList;
    m_activeCode = activeCode;
    m_chipLayout->clear();
    for (const auto &slot : m_slots) {
        auto *chip = new LocaleChip(slot, slot.id == activeCode, m_chipRow);
        connect(chip, &LocaleChip::selected, this, &LocaleStrip::chipSelected);
        connect(chip, &LocaleChip::removeRequested, this, &LocaleStrip::removeRequested);
        m_chipLayout->addWidget(chip);
    }
}

// The layout is the one record of the chips, so the result follows the order given to setSlots;
// items that hold no chip are skipped.
QList<LocaleChip *> LocaleStrip::chips() const {
    QList<LocaleChip *> result;
    for (int i = 0; i < m_chipLayout->count(); ++i)
        if (auto *chip = qobject_cast<LocaleChip *>(m_chipLayout->itemAt(i)->widget())) result.append(chip);
    return result;
}

void LocaleStrip::setCanTranslate(bool canTranslate) { m_translate->setEnabled(canTranslate); }

void LocaleStrip::setPushAvailable(bool available, const QString &note) {
    m_push->setEnabled(available);
    // The note is set whether or not pushing is available, so each call replaces the previous one.
    m_push->setToolTip(note);
}
