#include "analytics/views/CrashRowList.h"

#include "analytics/TurnBudget.h"
#include "analytics/views/AnalyticsWidgets.h"
#include "platform/CountText.h"
#include "ui/SymbolIcon.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/ProjectPickerBar.h"
#include "ui/views/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace AnalyticsWidgets;

namespace {

QColor severityColor(CrashesModel::Severity severity, const QPalette &palette) {
    switch (severity) {
    case CrashesModel::Severity::none: return Tint::green();
    case CrashesModel::Severity::low: return Tint::yellow();
    case CrashesModel::Severity::high: return Tint::orange();
    case CrashesModel::Severity::unknown: break;
    }
    return TextStyle::secondary(palette);
}

// A build row's header: a plain button over the row's width, its contents
// laid out inside it. It draws no panel of its own (the row's outline frames
// it); keyboard focus shows as a ring inside the row, a press as a faint fill.
class RowHeader final : public QToolButton {
public:
    explicit RowHeader(QWidget *parent) : QToolButton(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const bool focusRing = hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
        if (!isDown() && !focusRing) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isDown()) {
            QColor fill = palette().color(QPalette::WindowText);
            fill.setAlphaF(0.06);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(area, 8, 8);
        }
        if (focusRing) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(area, 8, 8);
        }
    }
};

// The round severity badge of a build row.
class Badge final : public QWidget {
public:
    explicit Badge(QWidget *parent) : QWidget(parent) { setFixedSize(36, 36); }
    void set(const QColor &color, bool crashed) {
        if (color == m_color && crashed == m_crashed) return;
        m_color = color;
        m_crashed = crashed;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(0.16);
        painter.setBrush(fill);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(rect());
        const QIcon mark = SymbolIcon::icon(m_crashed ? QStringLiteral("exclamationmark") : QStringLiteral("checkmark"), m_color);
        mark.paint(&painter, rect().adjusted(9, 9, -9, -9));
    }

private:
    QColor m_color;
    bool m_crashed = false;
};

}

// ---------------------------------------------------------------------------

struct CrashRow::Parts {
    QVBoxLayout *layout = nullptr;
    QToolButton *header = nullptr;
    Badge *badge = nullptr;
    ElidingLabel *line = nullptr;
    ElidingLabel *summary = nullptr;
    QLabel *total = nullptr;
    QLabel *count = nullptr;
    QLabel *chevron = nullptr;
    QFrame *divider = nullptr;
    QFrame *signatures = nullptr;
};

CrashRow::CrashRow(QWidget *parent) : QFrame(parent), m_parts(new Parts) {
    auto &p = *m_parts;
    p.layout = new QVBoxLayout(this);
    p.layout->setContentsMargins(12, 10, 12, 10);
    // A row is as tall as its contents, never squeezed: a row added to a
    // block would otherwise squeeze every row in it until the block grows,
    // and lay each of them out twice.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    p.header = new RowHeader(this);
    p.header->setObjectName(QStringLiteral("rowHeader"));
    p.header->setAutoRaise(true);
    p.header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *header = new QHBoxLayout(p.header);
    header->setContentsMargins(4, 4, 4, 4);
    header->setSpacing(12);
    p.badge = new Badge(p.header);
    header->addWidget(p.badge);
    auto *middle = new QVBoxLayout;
    middle->setSpacing(2);
    QFont semibold = TextStyle::body();
    semibold.setWeight(QFont::DemiBold);
    // Both lines take the width left beside the figures and are cut with "…" when it runs out, the whole text in the tooltip.
    // A long app name is cut in its middle, so the version and upload date at the end stay in view.
    p.line = new ElidingLabel(Qt::ElideMiddle, p.header);
    p.line->setFont(semibold);
    middle->addWidget(p.line);
    p.summary = new ElidingLabel(Qt::ElideRight, p.header);
    p.summary->setObjectName(QStringLiteral("summary"));
    p.summary->setFont(TextStyle::caption());
    TextStyle::makeSecondary(p.summary);
    middle->addWidget(p.summary);
    header->addLayout(middle, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    QFont bold = monospaceDigits(TextStyle::headline());
    bold.setWeight(QFont::Bold);
    p.total = tinted(QString(), bold, QColor(), p.header);
    p.total->setObjectName(QStringLiteral("total"));
    p.total->setAlignment(Qt::AlignRight);
    right->addWidget(p.total);
    p.count = secondary(QString(), TextStyle::caption(), p.header);
    p.count->setAlignment(Qt::AlignRight);
    right->addWidget(p.count);
    header->addLayout(right);
    p.chevron = new QLabel(p.header);
    p.chevron->setFixedSize(14, 14);
    header->addWidget(p.chevron);
    for (QWidget *child : p.header->findChildren<QWidget *>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The labels' heights don't depend on their texts (one line each): every header is as tall as the first.
    static const int headerHeight = std::max(44, header->sizeHint().height());
    p.header->setMinimumHeight(headerHeight);
    connect(p.header, &QToolButton::clicked, this, [this] { Q_EMIT pressed(m_row.build.buildID); });
    p.layout->addWidget(p.header);
}

CrashRow::~CrashRow() = default;

QWidget *CrashRow::header() const { return m_parts->header; }

QString CrashRow::key(const CrashesModel::Row &row) { return row.build.appID + QLatin1Char('\n') + row.build.buildID; }

void CrashRow::set(const CrashesModel::Row &row, bool expanded, ASC::DiagnosticType type, const QString &age, const QDateTime &now) {
    const QString uploaded = row.build.uploadedDate ? ProjectPickerBar::relativeDescription(*row.build.uploadedDate, now) : QString();
    if (m_shown && expanded == m_expanded && type == m_type && row == m_row && age == m_age && uploaded == m_uploaded) return;
    const bool signaturesChanged = !m_shown || expanded != m_expanded || type != m_type || row.build.signatures != m_row.build.signatures;
    const bool opened = m_shown && expanded && !m_expanded;
    m_row = row;
    m_expanded = expanded;
    m_type = type;
    m_age = age;
    m_uploaded = uploaded;
    present(signaturesChanged);
    // A row opened from its header brings what it opened into view once laid out.
    if (opened && m_parts->header->hasFocus()) {
        QTimer::singleShot(0, this, [this] {
            for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
                if (auto *area = qobject_cast<QScrollArea *>(up)) {
                    area->ensureWidgetVisible(this, 0, 12);
                    return;
                }
            }
        });
    }
}

void CrashRow::present(bool signaturesChanged) {
    m_shown = true;
    const auto &row = m_row;
    auto &p = *m_parts;
    setObjectName(QStringLiteral("build_") + QString::number(qHash(row.build.buildID)));
    setProperty("buildID", row.build.buildID);
    const QColor color = severityColor(CrashesModel::severity(row), palette());
    p.badge->set(color, row.crashes.value_or(0) != 0 || !row.crashes);
    QString line = row.build.appName + QStringLiteral(" · ") + row.build.displayVersion();
    if (!m_uploaded.isEmpty()) line += QStringLiteral(" · ") + m_uploaded;
    p.line->setFullText(line);
    QString summary = CrashesModel::summary(row);
    if (!row.sharedWith.isEmpty()) summary += QLatin1Char(' ') + CrashRowList::sharedText(row.sharedWith);
    // A row held from an earlier read says how old its figures are.
    if (!m_age.isEmpty()) summary += QLatin1Char(' ') + m_age + QLatin1Char('.');
    summary.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p.summary->setFullText(summary);
    p.total->setText(row.crashes ? CountText::of(*row.crashes) : QStringLiteral("—"));
    TextStyle::setForeground(p.total, color);
    p.count->setText(row.signaturesUnread ? QStringLiteral("— signatures") : CrashesModel::signatureCount(row.build.signatures.size()));
    const QString chevron = m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
    p.chevron->setPixmap(SymbolIcon::icon(chevron, TextStyle::secondary(palette())).pixmap(14, 14));
    p.header->setToolTip(line + QLatin1Char('\n') + summary);
    p.header->setAccessibleName(line);
    p.header->setAccessibleDescription(summary);
    if (signaturesChanged) setSignatures(m_expanded && !row.build.signatures.isEmpty());
}

void CrashRow::setSignatures(bool shown) {
    auto &p = *m_parts;
    delete p.divider;
    delete p.signatures;
    p.divider = nullptr;
    p.signatures = nullptr;
    if (!shown) return;
    p.divider = divider(1, this);
    p.layout->addWidget(p.divider);
    p.signatures = new QFrame(this);
    p.signatures->setObjectName(QStringLiteral("signatures"));
    // The signatures sit on a background a shade apart from the row's.
    p.signatures->setBackgroundRole(QPalette::AlternateBase);
    p.signatures->setAutoFillBackground(true);
    auto *list = new QVBoxLayout(p.signatures);
    list->setContentsMargins(8, 8, 8, 8);
    list->setSpacing(6);
    QFont heading = TextStyle::caption();
    heading.setWeight(QFont::Bold);
    list->addWidget(secondary(CrashesModel::signatureHeading(m_type), heading, p.signatures));
    const auto &signatures = m_row.build.signatures;
    QFont weightFont = monospaceDigits(TextStyle::caption());
    weightFont.setWeight(QFont::Bold);
    QFont mono = TextStyle::caption();
    mono.setFamily(QStringLiteral("monospace"));
    const qsizetype listed = std::min<qsizetype>(signatures.size(), CrashesModel::visibleSignatures);
    // The weights' column: 40 wide, or as wide as the widest weight listed, so none is cut.
    int column = 40;
    const QFontMetrics weightMetrics(weightFont);
    for (qsizetype i = 0; i < listed; ++i)
        column = std::max(column, weightMetrics.horizontalAdvance(CrashesModel::weightText(signatures[i].weight)) + 2);
    for (qsizetype i = 0; i < listed; ++i) {
        auto *entry = new QHBoxLayout;
        auto *weight = tinted(CrashesModel::weightText(signatures[i].weight), weightFont, Tint::orange(), p.signatures);
        weight->setFixedWidth(column);
        weight->setAlignment(Qt::AlignRight | Qt::AlignTop);
        entry->addWidget(weight, 0, Qt::AlignTop);
        auto *signature = secondary(signatures[i].signature, mono, p.signatures);
        signature->setWordWrap(true);
        signature->setMaximumHeight(QFontMetrics(mono).lineSpacing() * 3 + 2);
        entry->addWidget(signature, 1);
        list->addLayout(entry);
    }
    if (signatures.size() > CrashesModel::visibleSignatures) {
        auto *more = secondary(QStringLiteral("+ %1 more — open in App Store Connect for the full list").arg(signatures.size() - CrashesModel::visibleSignatures),
                               TextStyle::caption(), p.signatures);
        more->setObjectName(QStringLiteral("moreLine"));
        list->addWidget(more);
    }
    p.layout->addWidget(p.signatures);
    if (isVisible()) {
        p.divider->show();
        p.signatures->show();
    }
}

void CrashRow::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border(128, 128, 128);
    border.setAlphaF(0.4);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // The outline is drawn a band of lines at a time, each clipped to its
    // band: a whole row's outline is enough spans for the raster engine to
    // hand them to its thread pool, and waking the pool and waiting for it
    // cost several times the drawing for each row a scroll step paints.
    constexpr int band = 32;
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    for (int top = 0; top < height(); top += band) {
        painter.setClipRect(QRect(0, top, width(), band));
        painter.drawRoundedRect(outline, 12, 12);
    }
}

void CrashRow::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    // The tints follow the palette: show the row again in the new one.
    if (event->type() == QEvent::PaletteChange && m_shown) present(true);
}

// ---------------------------------------------------------------------------

CrashRowList::CrashRowList(const CrashesModel &model, std::function<QWidget *()> focusBefore, QWidget *parent)
    : QWidget(parent), m_model(model), m_focusBefore(std::move(focusBefore)), m_layout(new QVBoxLayout(this)), m_next(new QTimer(this)) {
    setObjectName(QStringLiteral("buildRows"));
    setAttribute(Qt::WA_StaticContents);   // grows at its foot as rows come
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    m_layout->addStretch(1);   // below the blocks: the room kept for rows still to come
    m_next->setSingleShot(true);
    m_next->setInterval(0);
    connect(m_next, &QTimer::timeout, this, &CrashRowList::work);
}

CrashRowList::~CrashRowList() { qDeleteAll(m_stale); }

QString CrashRowList::sharedText(const QStringList &builds) {
    if (builds.isEmpty()) return {};
    if (builds.size() == 1) return QStringLiteral("Shared with build ") + builds.first() + QLatin1Char('.');
    return QStringLiteral("Shared with builds ") + builds.mid(0, builds.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           builds.last() + QLatin1Char('.');
}

void CrashRowList::setRows(QList<CrashesModel::Row> rows, std::optional<QString> expanded, ASC::DiagnosticType type) {
    m_target = std::move(rows);
    m_expanded = std::move(expanded);
    m_type = type;
    m_cursor = 0;
    // The rows no longer given leave the layout now and are deleted over the next turns.
    QSet<QString> given;
    given.reserve(m_target.size());
    for (const auto &row : std::as_const(m_target)) given.insert(CrashRow::key(row));
    for (qsizetype i = m_order.size() - 1; i >= 0; --i) {
        CrashRow *row = m_order[i];
        const QString key = CrashRow::key(row->row());
        if (given.contains(key)) continue;
        m_order.removeAt(i);
        m_byKey.remove(key);
        unblock(row);
        row->hide();
        m_stale.append(row);
    }
    // The rows are placed from the next turn on: the turn that gives them
    // already lays out and paints what changed around them.
    m_next->start();
}

void CrashRowList::work() {
    // The turn's share is shared with the other pieces of work in it (the model's held apps).
    const TurnBudget::Piece piece;
    const auto spent = [&] { return !piece.hasRoom(); };
    while (!m_stale.isEmpty() && !spent()) delete m_stale.takeLast();
    for (; m_cursor < m_target.size() && !spent(); ++m_cursor) {
        const auto &row = m_target[m_cursor];
        place(m_cursor, row)->set(row, m_expanded && *m_expanded == row.build.buildID, m_type, m_model.ageText(row), m_model.clock().now());
    }
    // While rows are still to come, the list keeps the room they will take: a
    // transparent list that grew each turn would have everything under it on
    // screen painted again each turn. The room stays while the walk goes on,
    // also between its updates, so the page doesn't shrink and grow again
    // (moving and painting every row on screen) with each one.
    int room = 0;
    if ((!isWhole() || m_model.status() == CrashesModel::Status::loading) && !m_order.isEmpty())
        room = int(m_target.size()) * (m_order.constFirst()->header()->minimumHeight() + 20 + m_layout->spacing()) - m_layout->spacing();
    if (minimumHeight() != room && (room == 0 || room > minimumHeight())) setMinimumHeight(room);
    if (!isWhole()) m_next->start();
    Q_EMIT worked();
}

// The row's widget at `at`: made, or moved there from where it stood.
CrashRow *CrashRowList::place(qsizetype at, const CrashesModel::Row &row) {
    const QString key = CrashRow::key(row);
    CrashRow *widget = m_byKey.value(key);
    if (widget && at < m_order.size() && m_order[at] == widget) return widget;
    if (widget) {
        m_order.removeAt(m_order.indexOf(widget));
        unblock(widget);
    } else {
        widget = new CrashRow(this);
        connect(widget, &CrashRow::pressed, this, &CrashRowList::toggled);
        m_byKey.insert(key, widget);
    }
    m_order.insert(at, widget);
    block(at, widget);
    followInTabOrder(at);
    widget->show();
    return widget;
}

// The rows stand in blocks of about rowsPerBlock, each a widget with its own
// layout: a row added, moved or changed lays out its block and the list of
// blocks, not every row, and painting walks blocks rather than every row.
void CrashRowList::block(qsizetype at, CrashRow *row) {
    QWidget *block = nullptr;
    int index = 0;
    if (at > 0) {
        block = m_order[at - 1]->parentWidget();
        index = block->layout()->indexOf(m_order[at - 1]) + 1;
        // A full block hands a row added at its end to the next block, or to a new one.
        if (index == block->layout()->count() && index >= rowsPerBlock) {
            const int next = m_layout->indexOf(block) + 1;
            if (next < m_layout->count() - 1) {
                block = m_layout->itemAt(next)->widget();
            } else {
                block = nullptr;
            }
            index = 0;
        }
    } else if (m_layout->count() > 1) {
        block = m_layout->itemAt(0)->widget();
    }
    if (!block) {
        block = new QWidget(this);
        block->setAttribute(Qt::WA_StaticContents);
        block->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *rows = new QVBoxLayout(block);
        // The block grows before its rows are laid out, so a row added doesn't squeeze the others.
        rows->setSizeConstraint(QLayout::SetMinimumSize);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(m_layout->spacing());
        m_layout->insertWidget(m_layout->count() - 1, block);
        block->show();
    }
    static_cast<QVBoxLayout *>(block->layout())->insertWidget(index, row);
}

// Takes the row out of its block; a block left empty goes.
void CrashRowList::unblock(CrashRow *row) {
    QWidget *block = row->parentWidget();
    if (!block || block == this) return;
    block->layout()->removeWidget(row);
    row->setParent(this);
    if (block->layout()->count() == 0) delete block;
}

// Tab reaches the rows top to bottom, after the controls above them.
void CrashRowList::followInTabOrder(qsizetype at) {
    QWidget *before = at > 0 ? m_order[at - 1]->header() : (m_focusBefore ? m_focusBefore() : nullptr);
    if (before) QWidget::setTabOrder(before, m_order[at]->header());
}
