/*
 * Shows the testers of the model's selected group as a list with a header, and turns clicks and
 * keys into requests that the owner carries out. The model's change signals all lead to sync(),
 * which works out afresh what is visible and what the header says. The delegate paints the rows
 * and finds the trash symbol by geometry, as rows have no child widgets. A click there and the
 * Delete or Backspace key both end in requestRemoval(), which checks the row and emits a signal;
 * nothing is removed here.
 */
#include "launch/views/TestersPanel.h"

#include "launch/BetaTesterListModel.h"
#include "launch/TestFlightTexts.h"
#include "launch/views/TestFlightWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/OutcomeText.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/RetryRow.h"
#include "ui/views/WrappingLabel.h"
#include "platform/CountText.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace {

// This gap is part of the item's height, as the view's own spacing is 0. rowArea(), sizeHint() and
// the list height in sync() have to count it alike.
constexpr int rowSpacing = 4;
constexpr int visibleRows = 9;   // the list scrolls on its own beyond these

// The fill is derived from the window colour, a little lighter in a dark theme and a little darker
// in a light one, so rows stand out from the card in both.
QColor tertiaryFill(const QPalette &palette) {
    const QColor window = palette.color(QPalette::Window);
    return window.lightnessF() < 0.5 ? window.lighter(130) : window.darker(106);
}

}

// ---- The row delegate --------------------------------------------------------------------------

// A row's painted part: its item rectangle without the gap below it.
QRect rowArea(const QRect &item) { return item.adjusted(0, 0, 0, -rowSpacing); }

// A square of 24, set in from the right edge. QRect::right() is the last pixel inside, so for an
// item 300 wide starting at x 0 it is 299 and the square starts at 299 - 8 - 24 = 267. Clicks and
// the tooltip are tested against this square, so changing it moves where they react.
QRect TesterRowDelegate::trashRect(const QRect &item) {
    const QRect row = rowArea(item);
    return {row.right() - 8 - 24, row.center().y() - 12, 24, 24};
}

// No width of its own: the list makes each row as wide as its viewport at every
// size. (Under uniform item sizes a width taken from the option would be kept
// from the first layout, and a row would be hit-tested past the visible edge
// after the list got narrower.)
QSize TesterRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const { return {0, rowHeight + rowSpacing}; }

void TesterRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    const QRect row = rowArea(option.rect);
    QPainterPath background;
    // The half pixel inset puts the one pixel focus outline on pixel centres, which keeps it sharp
    // and inside the row under antialiasing.
    background.addRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter->fillPath(background, tertiaryFill(palette));
    // The outline marks the row with keyboard focus, which is the one the Delete key acts on.
    if (option.state & QStyle::State_HasFocus)
        painter->strokePath(background, QPen(ListingColors::withAlpha(TextStyle::accent(palette), 0.6), 1));

    const QRect avatar(row.left() + 8, row.center().y() - 9, 18, 18);
    SymbolIcon::icon(QStringLiteral("person.crop.circle.fill"), TextStyle::accent(palette)).paint(painter, avatar.adjusted(2, 0, 2, 0));

    const QRect trash = trashRect(row);
    const int textLeft = avatar.right() + 2 + 12;
    // In a row 300 wide starting at x 0 the avatar ends at 25, the text starts at 39 and the trash
    // at 267, which leaves 267 - 12 - 39 = 216 for text. A very narrow row gives 0 rather than a
    // negative width.
    const int textWidth = std::max(0, trash.left() - 12 - textLeft);
    const QString name = index.data(BetaTesterListModel::nameRole).toString();
    const QString state = index.data(BetaTesterListModel::stateRole).toString();
    const bool hasDetail = !name.isEmpty() || !state.isEmpty();

    QFont emailFont = TextStyle::callout();
    emailFont.setWeight(QFont::DemiBold);
    const QFontMetrics emailMetrics(emailFont);
    const int emailHeight = TextStyle::lineHeight(emailFont);
    const QFont detailFont = TextStyle::caption();
    const QFontMetrics detailMetrics(detailFont);
    const int detailHeight = TextStyle::lineHeight(detailFont);
    // The second line adds a gap of 1, its own height and 2 for the badge's vertical padding.
    // Without a name and state the address alone is centred in the row.
    const int blockHeight = emailHeight + (hasDetail ? 1 + detailHeight + 2 : 0);
    int y = row.center().y() - blockHeight / 2;

    painter->setFont(emailFont);
    painter->setPen(palette.color(QPalette::WindowText));
    // Cutting in the middle keeps both the start of the address and its domain readable.
    const QString email = emailMetrics.elidedText(index.data(BetaTesterListModel::emailRole).toString(), Qt::ElideMiddle, textWidth);
    painter->drawText(QRect(textLeft, y, textWidth, emailHeight), Qt::AlignLeft | Qt::AlignVCenter, email);
    y += emailHeight + 1;

    if (hasDetail) {
        int x = textLeft;
        const int right = textLeft + textWidth;
        painter->setFont(detailFont);
        const QColor secondary = TextStyle::secondary(palette);
        QFont pillFont = detailFont;
        pillFont.setWeight(QFont::DemiBold);
        const QFontMetricsF pillMetrics(pillFont);
        // The state's badge keeps its whole width (measured in fractions of a pixel, so a
        // rounded width doesn't cut its last letter): a long name is cut before it. Only a
        // row too narrow for half of it cuts the badge too.
        const auto badgeWidth = [&](const QString &text) { return int(std::ceil(pillMetrics.horizontalAdvance(text))) + 12; };
        const int pillRoom = state.isEmpty() ? 0 : std::min(badgeWidth(state), textWidth / 2);
        if (!name.isEmpty()) {
            // The name gets what the badge and a gap of 6 leave: with 216 for text and a badge of
            // 70, that is 140. Without a state it may use the whole width.
            const int nameRoom = std::max(0, right - x - (pillRoom > 0 ? pillRoom + 6 : 0));
            const QString shown = detailMetrics.elidedText(name, Qt::ElideRight, nameRoom);
            painter->setPen(secondary);
            painter->drawText(QRect(x, y + 1, nameRoom, detailHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
            // Moves on by the width the name really took, not by its room, so the badge follows a
            // short name directly instead of standing at the far end.
            x += std::min(nameRoom, int(std::ceil(QFontMetricsF(detailFont).horizontalAdvance(shown)))) + 6;
        }
        if (!state.isEmpty() && x < right) {
            const int room = std::min(right - x, badgeWidth(state));
            // The 12 is the badge's side padding, which badgeWidth() includes; it has to come off
            // the room before the text is cut, or the cut text would touch the capsule's ends.
            const QString shown = badgeWidth(state) <= room ? state : pillMetrics.elidedText(state, Qt::ElideRight, std::max(0, room - 12));
            const QRectF pill(x, y, std::min(room, badgeWidth(shown)), pillMetrics.height() + 2);
            QPainterPath capsule;
            capsule.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter->fillPath(capsule, ListingColors::withAlpha(secondary, 0.15));
            painter->setFont(pillFont);
            painter->setPen(secondary);
            painter->drawText(pill, Qt::AlignCenter, shown);
        }
    }

    const bool removing = index.data(BetaTesterListModel::removingRole).toBool();
    // A faded gray trash shows that this tester's removal is already running; requestRemoval()
    // ignores the row for that time.
    const QColor trashColor = removing ? ListingColors::withAlpha(TextStyle::secondary(palette), 0.4) : ListingColors::red(palette);
    SymbolIcon::icon(QStringLiteral("trash"), trashColor).paint(painter, trash.adjusted(4, 4, -4, -4));
    painter->restore();
}

// Acts on the release of the left button over the trash square and reports the event as handled.
// Any other event returns false, which leaves it to the view, so a press still makes the row
// current as usual.
bool TesterRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !trashRect(option.rect).contains(mouse->position().toPoint())) return false;
    Q_EMIT removeRequested(index);
    return true;
}

// The order decides which tooltip wins: the trash square first, then a tooltip the model supplies,
// which the base class shows, and last the whole address and name.
bool TesterRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) {
    if (event->type() == QEvent::ToolTip && trashRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Remove tester"), view);
        return true;
    }
    if (event->type() == QEvent::ToolTip && !index.data(Qt::ToolTipRole).isValid()) {
        // The row cuts a long address or name with "…": the tooltip holds them whole.
        QStringList whole{index.data(BetaTesterListModel::emailRole).toString(), index.data(BetaTesterListModel::nameRole).toString()};
        // A tester without a name would otherwise leave an empty second line in the tooltip.
        whole.removeAll(QString());
        if (!whole.isEmpty()) {
            QToolTip::showText(event->globalPos(), whole.join(QLatin1Char('\n')), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- The panel ------------------------------------------------------------------------------

TestersPanel::TestersPanel(TestFlightModel &model, QWidget *parent) : QWidget(parent), m_model(model) {
    // The list model is built on the same TestFlightModel that sync() and requestRemoval() read,
    // so a row number in the view is used as an index into its testers().
    m_testers = new BetaTesterListModel(model, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *symbol = new QLabel(this);
    const int size = QFontMetrics(TextStyle::headline()).height();
    symbol->setPixmap(SymbolIcon::icon(QStringLiteral("person.crop.circle.fill")).pixmap(size, size));
    header->addWidget(symbol);
    m_header = new ElidingLabel(Qt::ElideMiddle, this);
    m_header->setFont(TextStyle::headline());
    header->addWidget(m_header, 1);
    m_copyLink = symbolButton(QStringLiteral("link"), QStringLiteral("Copy public link"), this);
    connect(m_copyLink, &QPushButton::clicked, this, [this] {
        // The group is looked up at the click, not when the button is made, so the link belongs to
        // the group selected now. The check covers a group without a link or no group at all.
        const auto group = m_model.selectedGroup();
        if (group && group->publicLink) {
            QGuiApplication::clipboard()->clear();
            QGuiApplication::clipboard()->setText(*group->publicLink);
        }
    });
    header->addWidget(m_copyLink);
    m_addTester = symbolButton(QStringLiteral("person.fill.badge.plus"), QStringLiteral("Add tester"), this);
    makeProminent(m_addTester);
    connect(m_addTester, &QPushButton::clicked, this, &TestersPanel::addTesterRequested);
    header->addWidget(m_addTester);
    column->addLayout(header);

    m_empty = TestFlightStyle::secondaryNote(QStringLiteral("No testers in this group yet."), this);
    column->addWidget(m_empty);

    m_list = new QListView(this);
    m_list->setModel(m_testers);
    // setItemDelegate() doesn't take ownership, so the list is made the delegate's parent to have
    // it deleted along with the list.
    auto *delegate = new TesterRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    // Lets the view measure one row and use that size for the rest, which is right since
    // sizeHint() returns the same height for any tester.
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(0);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    QPalette clear = m_list->palette();
    // The view paints its background with the Base colour; transparent lets the card show between
    // the rows.
    clear.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(clear);
    m_list->setAccessibleName(QStringLiteral("Testers"));
    // Key presses on the list pass through eventFilter() before the list sees them.
    m_list->installEventFilter(this);
    connect(delegate, &TesterRowDelegate::removeRequested, this, &TestersPanel::requestRemoval);
    column->addWidget(m_list);

    m_cutNote = TestFlightStyle::secondaryNote(QString(), this);
    column->addWidget(m_cutNote);

    // The group's testers couldn't be read: why, and another try.
    m_failureRow = new QWidget(this);
    // App Store Connect's words, which may hold runs without a place to wrap.
    m_failure = new OutcomeText(QString(), m_failureRow);
    // Lets the user select the message with the mouse to copy it.
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *failureLayout = RetryRow::make(m_failure, m_failureRow, &m_retry);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    m_failureRow->setLayout(failureLayout);
    connect(m_retry, &QPushButton::clicked, this, &TestersPanel::retryRequested);
    column->addWidget(m_failureRow);

    // The header needs the group's name and link as well as the testers, so a change to the groups
    // or the selection has to refresh the panel too. The direct call at the end fills it for the
    // state the model is already in.
    connect(&m_model, &TestFlightModel::testersChanged, this, &TestersPanel::sync);
    connect(&m_model, &TestFlightModel::selectedGroupChanged, this, &TestersPanel::sync);
    connect(&m_model, &TestFlightModel::groupsChanged, this, &TestersPanel::sync);
    sync();
}

QString TestersPanel::headerText() const { return m_header->fullText(); }
bool TestersPanel::showsEmptyLine() const { return !m_empty->isHidden(); }
// Depends on the row being hidden rather than on its text, and on the hidden flag rather than
// visibility, so it also answers correctly before the panel is on screen.
QString TestersPanel::failureText() const { return m_failureRow->isHidden() ? QString() : m_failure->text(); }
QString TestersPanel::cutNote() const { return m_cutNote->isHidden() ? QString() : m_cutNote->text(); }

// Sets each part from the model's current state and keeps nothing from the last call, so it can
// run at any time and in any order of signals.
void TestersPanel::sync() {
    const auto group = m_model.selectedGroup();
    const auto count = m_model.testers().size();
    // A list cut short may hold testers that weren't read, even when none were:
    // then no count and no "no testers", only the note that says so.
    const bool cut = m_model.testersCut();
    // Until a list was read the group's count is unknown: it loads, or it couldn't be read.
    const bool read = m_model.testersLoaded();
    const auto failure = m_model.testersFailure();
    // The first match wins. Loading comes before failure, so another try shows "loading testers"
    // even if an earlier failure is still set. An unread list with a failure, or a cut one with no
    // testers, says "testers not read". The rest show the count: 1 gives "tester", other numbers
    // "testers". A failure after a successful read keeps the count, as the old list is still
    // there.
    const QString countText = !read && m_model.testersLoading() ? QStringLiteral("loading testers\u2026")
                              : (!read && failure) || (cut && count == 0) ? QStringLiteral("testers not read")
                                                                          : CountText::of(count) + (count == 1 ? QStringLiteral(" tester") : QStringLiteral(" testers"));
    m_header->setFullText((group ? group->name : QString()) + QStringLiteral(" \u00B7 ") + countText);
    m_copyLink->setVisible(group && group->publicLink);
    // Needs a list that was read in full and holds nothing; while loading, after a failed first
    // read or with a cut list, an empty group can't be claimed.
    m_empty->setHidden(!read || count > 0 || cut);
    m_failureRow->setVisible(failure.has_value());
    m_failure->setText(failure.value_or(QString()));
    m_list->setHidden(count == 0);
    const int rows = int(std::min<qsizetype>(count, visibleRows));
    // The list is exactly as tall as its rows up to the limit: 3 testers give 3 rows, 20 give 9
    // and the rest scroll. The row height has to match sizeHint(), or the last row would be cut or
    // leave a gap.
    m_list->setFixedHeight(rows * (TesterRowDelegate::rowHeight + rowSpacing));
    m_cutNote->setVisible(cut);
    if (cut) m_cutNote->setText(TestFlightTexts::testersCutNote(count));
}

// Both ways to ask for a removal meet here, so the checks hold for the mouse and the keyboard
// alike.
void TestersPanel::requestRemoval(const QModelIndex &index) {
    // The index is invalid when no row is current. The row is also compared with the model's own
    // testers, since it is used to index them directly.
    if (!index.isValid() || index.row() >= m_model.testers().size()) return;
    const auto &tester = m_model.testers().at(index.row());
    // A second request for the same tester is dropped while the first removal is still running.
    if (m_model.isRemoving(tester.id)) return;
    Q_EMIT removeRequested(tester);
}

bool TestersPanel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent *>(event)->key();
        // Both keys are taken, as the main delete key on Mac keyboards arrives as Backspace.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            requestRemoval(m_list->currentIndex());
            // The key counts as handled even if no removal was asked for, so neither the list nor
            // a parent widget acts on it. Other keys go on to the list, which keeps its arrow key
            // navigation.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
