#include "reviews/views/ReviewDetailView.h"

#include "reviews/ReviewDetailModel.h"
#include "reviews/ReviewListModel.h"
#include "reviews/ReviewsModel.h"
#include "reviews/views/StarRow.h"

#include "ai/AIEndpoint.h"
#include "search/views/ViewHelpers.h"
#include "ui/views/OutcomeLine.h"
#include "ui/GlassCard.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/CapsuleLabel.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/FlowLayout.h"
#include "ui/views/ScreenColumn.h"
#include "platform/Clock.h"
#include "platform/UiLocale.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeZone>
#include <QResizeEvent>
#include <QTextBlock>
#include <QWheelEvent>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace SearchViews;

namespace {

// Longer bodies aren't measured: they get a box of bodyMaxHeight and scroll inside it.
constexpr int bodyMeasureLimit = 20000;
constexpr int bodyMaxHeight = 360;

GlassCard *detailCard(int spacing, QWidget *parent) {
    auto *glass = new GlassCard(20, parent);
    glass->contentLayout()->setSpacing(spacing);
    return glass;
}

QPushButton *button(const QString &symbol, QWidget *parent) {
    auto *b = new QPushButton(parent);
    b->setIcon(SymbolIcon::icon(symbol));
    return b;
}

// The locale's own order of day, month and year with the month abbreviated
// and no weekday ("Jan 5, 2026", "5. Jan. 2026"), then its short time, in the
// clock's time zone (the user's own, or the one a test fixes).
QString dateText(const QDateTime &date, const QTimeZone &zone) {
    const QLocale locale = UiLocale::dates();
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[^dMy']*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    format = format.trimmed();
    if (format.isEmpty()) format = QStringLiteral("d MMM yyyy");
    const QDateTime local = date.toTimeZone(zone);
    return locale.toString(local.date(), format) + QStringLiteral(", ") + locale.toString(local.time(), QLocale::ShortFormat);
}

// The review's body: outside text, read-only and selectable, without a
// frame, as tall as its lines at the width it is given, so that the screen's
// page is the one thing that scrolls and the wheel over the body scrolls it.
// A body too long to measure at once (a hostile one) gets a box of its own
// height and scrolls inside it.
class BodyText final : public QPlainTextEdit {
public:
    explicit BodyText(QWidget *parent) : QPlainTextEdit(parent) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
        document()->setDocumentMargin(0);
    }

    bool isMeasured() const { return document()->characterCount() <= bodyMeasureLimit; }

    // Takes the height the text needs at the present width.
    void fit() {
        if (!isMeasured()) {
            setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            setFixedHeight(bodyMaxHeight);
            return;
        }
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The lines as this box lays them out (its own wrapping at its own width), not an estimate.
        const auto *layout = qobject_cast<QPlainTextDocumentLayout *>(document()->documentLayout());
        qreal height = 0;
        for (QTextBlock block = document()->begin(); layout && block.isValid(); block = block.next())
            height += layout->blockBoundingRect(block).height();
        const QMargins margins = contentsMargins();
        setFixedHeight(std::max(int(std::ceil(height)), fontMetrics().lineSpacing()) + margins.top() + margins.bottom() + 2);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QPlainTextEdit::resizeEvent(event);   // lays the text out at the new width first
        if (event->size().width() != event->oldSize().width()) fit();
    }
    void wheelEvent(QWheelEvent *event) override {
        if (isMeasured()) {
            event->ignore();   // nothing to scroll here: the page takes it
            return;
        }
        QPlainTextEdit::wheelEvent(event);
    }
};

}

ReviewDetailView::ReviewDetailView(ReviewsModel &reviews, const CustomerReview &review, const ASCCredentials &credentials,
                                   std::optional<AIEndpoint> endpoint, QWidget *parent)
    : QWidget(parent), m_model(new ReviewDetailModel(reviews, std::move(endpoint), this)), m_reviews(reviews) {
    confirmDelete = [](QWidget *parentWidget) {
        return QMessageBox::question(parentWidget, QStringLiteral("Delete your reply?"),
                                     QStringLiteral("The reply is removed from the App Store. The review stays."),
                                     QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Yes;
    };
    m_model->setCredentials(credentials);

    // No scroll area of its own: the screen's page scrolls the pane with the rest.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(buildReviewCard());
    column->addWidget(buildReplyCard());
    m_outcomeAt = column->count();
    column->addStretch(1);

    connect(m_model, &ReviewDetailModel::reviewChanged, this, [this] {
        showReview();
        showActions();
    });
    connect(m_model, &ReviewDetailModel::replyDraftChanged, this, &ReviewDetailView::showDraft);
    connect(m_model, &ReviewDetailModel::busyChanged, this, &ReviewDetailView::showActions);
    connect(m_model, &ReviewDetailModel::availabilityChanged, this, &ReviewDetailView::showActions);
    m_model->setReview(review);
    showReview();
    showDraft();
}

ReviewDetailView::~ReviewDetailView() = default;

QLabel *ReviewDetailView::nicknameLabel() const { return m_nickname; }

void ReviewDetailView::setReview(const CustomerReview &review) { m_model->setReview(review); }
void ReviewDetailView::setCredentials(const ASCCredentials &credentials) { m_model->setCredentials(credentials); }

void ReviewDetailView::holdOutcomeLine(QWidget *line) {
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (column->indexOf(line) == m_outcomeAt) return;
    column->insertWidget(m_outcomeAt, line);
}

QWidget *ReviewDetailView::buildReviewCard() {
    auto *glass = detailCard(10, this);
    auto *layout = glass->contentLayout();

    auto *top = new QHBoxLayout;
    m_stars = new StarRow(0, 1.5, glass);
    top->addWidget(m_stars);
    top->addStretch(1);
    m_territory = new CapsuleLabel(QString(), glass);
    m_territory->setFont(semibold(TextStyle::caption()));
    m_territory->setColors(palette().color(QPalette::Text), withAlpha(TextStyle::secondary(palette()), 0.15));
    m_territory->setPadding(8, 2);
    top->addWidget(m_territory);
    layout->addLayout(top);

    QFont titleFont = title3();
    titleFont.setBold(true);
    // The pane's width is the window's, never the title's: a run of text with
    // no place to wrap (a long name_with_underscores) breaks where the line ends.
    m_title = PlainLabel::wrapping(QString(), titleFont, glass);
    layout->addWidget(m_title);

    m_body = new BodyText(glass);
    m_body->setFont(TextStyle::body());
    layout->addWidget(m_body);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(6);
    // A name from outside never widens the pane: it is cut to the room the date leaves.
    m_nickname = new ElidingLabel(Qt::ElideRight, glass);
    m_nickname->setFont(semibold(TextStyle::callout()));
    m_nickname->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    footer->addWidget(m_nickname, 0);
    footer->addWidget(secondaryLabel(QStringLiteral("\u00B7"), TextStyle::caption(), glass));
    m_date = secondaryLabel(QString(), TextStyle::caption(), glass);
    footer->addWidget(m_date);
    footer->addStretch(1);
    layout->addLayout(footer);
    return glass;
}

namespace {

// The reply card's heading row: the symbol, the heading on one line and the
// state badge at the right end; when the pane is too narrow for all three on
// a line, the badge goes under the heading rather than the heading wrapping.
class ReplyHeader : public QWidget {
public:
    using QWidget::QWidget;

    void place(QGridLayout *grid, QLabel *heading, QWidget *badge) {
        m_grid = grid;
        m_heading = heading;
        m_badge = badge;
        m_grid->addWidget(m_badge, 0, 2, Qt::AlignTop);
        m_heading->installEventFilter(this);
        m_badge->installEventFilter(this);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        arrange();
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A new heading or badge text, or the badge shown or hidden, may change what fits.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show || event->type() == QEvent::Hide ||
            event->type() == QEvent::FontChange)
            QMetaObject::invokeMethod(this, [this] { arrange(); }, Qt::QueuedConnection);
        return QWidget::eventFilter(watched, event);
    }

private:
    void arrange() {
        if (!m_grid) return;
        const int spacing = m_grid->horizontalSpacing();
        const int headingWidth = m_heading->fontMetrics().horizontalAdvance(m_heading->text()) + 2;
        const int badgeWidth = m_badge->isVisibleTo(this) ? spacing + m_badge->sizeHint().width() : 0;
        const bool below = 16 + spacing + headingWidth + badgeWidth > width();
        if (below == m_below) return;
        m_below = below;
        m_grid->removeWidget(m_badge);
        if (below) m_grid->addWidget(m_badge, 1, 1, Qt::AlignLeft | Qt::AlignTop);
        else m_grid->addWidget(m_badge, 0, 2, Qt::AlignTop);
    }

    QGridLayout *m_grid = nullptr;
    QLabel *m_heading = nullptr;
    QWidget *m_badge = nullptr;
    bool m_below = false;
};

}

QWidget *ReviewDetailView::buildReplyCard() {
    auto *glass = detailCard(12, this);
    auto *layout = glass->contentLayout();

    auto *header = new ReplyHeader(glass);
    auto *headerGrid = new QGridLayout(header);
    headerGrid->setContentsMargins(0, 0, 0, 0);
    headerGrid->setHorizontalSpacing(6);
    headerGrid->setVerticalSpacing(4);
    headerGrid->setColumnStretch(1, 1);
    headerGrid->addWidget(iconLabel(QStringLiteral("arrowshape.turn.up.left.fill"), palette().color(QPalette::Text), 16, header), 0, 0,
                          Qt::AlignTop);
    m_header = textLabel(QString(), TextStyle::headline(), header);
    headerGrid->addWidget(m_header, 0, 1);
    const QColor green = TextStyle::success(palette());
    m_badge = new CapsuleLabel(QString(), header);
    m_badge->setFont(semibold(caption2()));
    m_badge->setColors(green, withAlpha(green, 0.18));
    m_badge->setPadding(6, 2);
    header->place(headerGrid, m_header, m_badge);
    layout->addWidget(header);

    // A reply read back as not posted: App Store Connect's under the heading, the unsent one in the editor.
    m_posted = PlainLabel::wrapping(QString(), TextStyle::body(), glass);
    m_posted->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_posted->hide();
    layout->addWidget(m_posted);
    m_unsent = PlainLabel::wrapping(ReviewDetailModel::unsentNote(), TextStyle::caption(), glass);
    TextStyle::setForeground(m_unsent, TextStyle::warning(palette()));
    m_unsent->hide();
    layout->addWidget(m_unsent);

    m_editor = new QPlainTextEdit(glass);
    m_editor->setFont(TextStyle::body());
    m_editor->setMinimumHeight(140);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->document()->setDocumentMargin(8);
    m_editor->setTabChangesFocus(true);
    m_editor->setAccessibleName(QStringLiteral("Reply"));
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border-radius: 12px; }"));
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { m_model->setReplyDraft(m_editor->toPlainText()); });
    layout->addWidget(m_editor);

    // The count on the left; the buttons to the right of it, wrapping into
    // further rows, right-aligned, when the pane is too narrow for one.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_count = secondaryLabel(QString(), monospacedDigits(TextStyle::caption()), glass);
    actions->addWidget(m_count, 0, Qt::AlignTop);
    auto *buttons = new QWidget(glass);
    auto *buttonRows = new FlowLayout(buttons, 8);
    buttonRows->setRowAlignment(Qt::AlignRight);
    actions->addWidget(buttons, 1);

    m_aiDraft = button(QStringLiteral("wand.and.stars"), buttons);
    connect(m_aiDraft, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->draftWithAI(), this, [] {}); });
    buttonRows->addWidget(m_aiDraft);

    m_translate = button(QStringLiteral("character.bubble"), buttons);
    m_translate->setToolTip(QStringLiteral("Translate the current draft into the reviewer's language so you can post it back to App Store Connect"));
    connect(m_translate, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->translate(), this, [] {}); });
    buttonRows->addWidget(m_translate);

    m_delete = button(QStringLiteral("trash"), buttons);
    m_delete->setText(QStringLiteral("Delete"));
    tintButton(m_delete, TextStyle::failure(palette()));
    connect(m_delete, &QPushButton::clicked, this, &ReviewDetailView::requestDelete);
    buttonRows->addWidget(m_delete);

    m_submit = button(QStringLiteral("paperplane.fill"), buttons);
    makeProminent(m_submit);
    m_submit->setDefault(true);
    connect(m_submit, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->submit(), this, [] {}); });
    buttonRows->addWidget(m_submit);
    m_count->setMinimumHeight(m_submit->sizeHint().height());   // centred on the first row of buttons
    layout->addLayout(actions);
    return glass;
}

void ReviewDetailView::requestDelete() {
    if (!m_model->canDelete()) return;
    // The question waits in an event loop of its own: the pane may go, or show another review, meanwhile.
    QPointer self(this);
    const QString reviewID = m_model->review().id;
    if (confirmDelete && !confirmDelete(this)) return;
    if (!self || m_model->review().id != reviewID) return;
    OutcomeLine::expect(this);   // the focus waits on the pane for the line, off the sidebar
    QCoro::connect(m_model->deleteReply(), this, [] {});
}

void ReviewDetailView::showReview() {
    const CustomerReview &review = m_model->review();
    m_stars->setRating(review.rating);
    m_territory->setText(ReviewListModel::oneLine(review.territory, 40));
    m_title->setText(review.title);
    m_title->setVisible(!review.title.isEmpty());
    if (m_body->toPlainText() != review.body) m_body->setPlainText(review.body);
    static_cast<BodyText *>(m_body)->fit();
    m_nickname->setFullText(ReviewListModel::oneLine(review.reviewerNickname, ReviewListModel::titleLength));
    m_date->setText(dateText(review.createdDate, m_reviews.clock().timeZone()));
    m_header->setText(m_model->headerText());
    m_badge->setText(m_model->stateBadgeText());
    m_badge->setVisible(m_model->hasResponse());
    const auto posted = m_model->postedReply();
    m_posted->setText(posted.value_or(QString()));
    m_posted->setVisible(posted.has_value());
    m_unsent->setVisible(m_model->keepsUnsent());
}

void ReviewDetailView::showDraft() {
    // The editor is rewritten only when the text differs, so typing keeps its cursor.
    if (m_editor->toPlainText() != m_model->replyDraft()) m_editor->setPlainText(m_model->replyDraft());
    showActions();
}

void ReviewDetailView::showActions() {
    m_count->setText(m_model->countText());
    const bool available = m_model->isModelAvailable();
    // A button pressed keeps the focus while its work runs (Qt would hand it
    // down the chain, past the pane's end to the sidebar): the focus waits on
    // it, and the reviews screen's status line takes it when it tells the outcome.
    ScreenColumn::setVisibleKeepingPlace(m_aiDraft, available);
    m_aiDraft->setText(m_model->aiDraftLabel());
    ScreenColumn::setEnabledKeepingPlace(m_aiDraft, !m_model->isSuggesting());
    ScreenColumn::setVisibleKeepingPlace(m_translate, m_model->showsTranslate());
    m_translate->setText(m_model->translateLabel());
    ScreenColumn::setEnabledKeepingPlace(m_translate, !m_model->isSuggesting());
    m_submit->setText(m_model->submitLabel());
    ScreenColumn::setEnabledKeepingPlace(m_submit, m_model->canSubmit());
    ScreenColumn::setVisibleKeepingPlace(m_delete, m_model->hasResponse(), m_submit);
    ScreenColumn::setEnabledKeepingPlace(m_delete, m_model->canDelete());
}

