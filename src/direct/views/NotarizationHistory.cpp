/*
 * Shows notarization submissions as painted list rows and turns clicks and keys on them into copy
 * and delete callbacks. The model holds one list that is swapped as a whole; the delegate casts an
 * index's model back to HistoryListModel to reach the full record, so it must not be used behind a
 * proxy or with another model. Painting, clicks and tooltips take the button positions from the
 * same two rect functions, which keeps the drawn icons and the live areas together. A submission
 * without an ID has no copy button, and each of these paths checks that for itself.
 */
#include "direct/views/NotarizationHistory.h"

#include "direct/NotaryTool.h"
#include "direct/views/DirectWidgets.h"
#include "platform/RelativeDate.h"
#include "ui/TextStyle.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a tone added
// later. An unknown tone leaves the switch and gets the grey at the end.
QColor toneColour(NotaryTool::StatusTone tone, const QPalette &palette) {
    switch (tone) {
    case NotaryTool::StatusTone::accepted: return TextStyle::success(palette);
    case NotaryTool::StatusTone::pending: return QColor(0x2f, 0x7c, 0xf6);
    case NotaryTool::StatusTone::failed: return TextStyle::failure(palette);
    case NotaryTool::StatusTone::unknown: break;
    }
    return QColor(0x8e, 0x8e, 0x93);
}

QFont withWeight(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

// Draws text at x on the baseline, returns the x after it.
int drawRun(QPainter &painter, int x, int baseline, const QString &text, const QFont &font, const QColor &colour) {
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPoint(x, baseline), text);
    // The font's advance, not the width of the visible ink, so runs chained one after another keep
    // even spacing.
    return x + QFontMetrics(font).horizontalAdvance(text);
}

}

// A full reset makes attached views drop their current index, so no row is the keyboard's row
// after a reload. References obtained from submission() earlier are invalid from here on.
void HistoryListModel::setSubmissions(QList<NotarizationSubmission> submissions) {
    beginResetModel();
    m_submissions = std::move(submissions);
    endResetModel();
}

int HistoryListModel::rowCount(const QModelIndex &parent) const {
    // Rows have no children: a valid parent is one of the rows and must report 0.
    return parent.isValid() ? 0 : int(m_submissions.size());
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_submissions.size()) return {};
    const auto &submission = m_submissions.at(index.row());
    // The delegate paints from the record itself; this text serves accessibility and whatever else
    // asks the view for a row's text.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return submission.fileName + QStringLiteral(" · ") + submission.status;
    return {};
}

HistoryDelegate::HistoryDelegate(std::function<void(const NotarizationSubmission &)> onCopy,
                                 std::function<void(const NotarizationSubmission &)> onDelete, QObject *parent)
    : QStyledItemDelegate(parent), m_onCopy(std::move(onCopy)), m_onDelete(std::move(onDelete)) {}

// For a 400 px wide row starting at 0, right() is 399, so the button covers 375 to 394 and leaves
// 5 px free at the edge.
QRect HistoryDelegate::deleteButtonRect(const QRect &row) {
    return {row.right() - 24, row.center().y() - 10, 20, 20};
}

// The shift of 28 is the button's width of 20 plus a gap of 8. In a 400 px row the copy button
// covers 347 to 366.
QRect HistoryDelegate::copyButtonRect(const QRect &row) { return deleteButtonRect(row).translated(-28, 0); }

// The height has to stay rowHeight, because NotarizationView computes the list's fixed height from
// that constant.
QSize HistoryDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const { return {200, rowHeight}; }

void HistoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = static_cast<const HistoryListModel *>(index.model());
    const auto &submission = model->submission(index.row());
    const QPalette &palette = option.palette;
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    if (option.state & QStyle::State_HasFocus) {   // the row the keyboard acts on
        QColor ring = TextStyle::accent(palette);
        ring.setAlphaF(0.5);
        painter->setPen(QPen(ring, 1));
        painter->setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1 px antialiased line on whole pixels; the extra pixel
        // above and below keeps it off the neighbouring rows.
        painter->drawRoundedRect(QRectF(row).adjusted(0.5, 1.5, -0.5, -1.5), 6, 6);
    }

    const auto tone = NotaryTool::statusTone(submission.status);
    const QColor colour = toneColour(tone, palette);
    const QIcon statusIcon = DirectWidgets::icon(NotaryTool::statusSymbol(submission.status), colour);
    statusIcon.paint(painter, QRect(row.left() + 2, row.center().y() - 9, 18, 18));

    const int x = row.left() + 22 + 12;
    const QFont name = withWeight(TextStyle::callout(), QFont::DemiBold);
    const QFont caption = TextStyle::caption();
    const QColor secondary = TextStyle::secondary(palette);
    // Text may run up to 8 px before the leftmost button shown. In a 400 px row that is 339 with a
    // copy button and 367 without one.
    const int right = (submission.submissionID.isEmpty() ? deleteButtonRect(row) : copyButtonRect(row)).left() - 8;
    const QFontMetrics nameMetrics(name);
    // Only the file name is elided; the runs of the second line are simply cut off by this clip
    // before they reach the buttons.
    painter->setClipRect(QRect(row.left(), row.top(), right - row.left(), row.height()));
    drawRun(*painter, x, row.top() + 4 + nameMetrics.ascent(),
            nameMetrics.elidedText(submission.fileName, Qt::ElideMiddle, right - x), name, palette.color(QPalette::Text));

    // Text is drawn from its baseline, so the caption's ascent is added to the top of the second
    // line, 2 px under the name.
    const int baseline = row.top() + 4 + nameMetrics.height() + 2 + QFontMetrics(caption).ascent();
    int at = drawRun(*painter, x, baseline, submission.status, withWeight(caption, QFont::DemiBold), colour);
    at = drawRun(*painter, at + 6, baseline, QStringLiteral("·"), caption, secondary);
    at = drawRun(*painter, at + 6, baseline,
                 // Submissions are stamped with the real time, and so is the drawing's "now".
                 RelativeDate::phrase(submission.submittedAt, QDateTime::currentDateTimeUtc()), caption, secondary);
    if (submission.stapled) at = drawRun(*painter, at + 6, baseline, QStringLiteral("· stapled"), caption, TextStyle::success(palette));
    if (!submission.submissionID.isEmpty()) {
        drawRun(*painter, at + 6, baseline, QStringLiteral("· ") + NotaryTool::shortSubmissionID(submission.submissionID),
                DirectWidgets::monospaced(caption), secondary);
    }
    // The buttons lie to the right of the clipped area and would not appear with the clip still
    // on.
    painter->setClipping(false);

    if (!submission.submissionID.isEmpty()) {
        DirectWidgets::icon(QStringLiteral("doc.on.doc"), palette.color(QPalette::Text)).paint(painter, copyButtonRect(row).adjusted(2, 2, -2, -2));
    }
    DirectWidgets::icon(QStringLiteral("xmark.circle.fill"), secondary).paint(painter, deleteButtonRect(row).adjusted(2, 2, -2, -2));

    // A divider separates two rows, so the last row has none.
    if (index.row() + 1 < model->rowCount()) {
        QColor divider = palette.color(QPalette::WindowText);
        divider.setAlphaF(0.3 * 0.4);
        painter->setPen(divider);
        painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    }
    painter->restore();
}

bool HistoryDelegate::handleKey(const QKeyEvent &key, const NotarizationSubmission &submission) const {
    if (key.matches(QKeySequence::Delete) || key.key() == Qt::Key_Backspace) {
        m_onDelete(submission);
        return true;
    }
    if (key.matches(QKeySequence::Copy)) {
        if (!submission.submissionID.isEmpty()) m_onCopy(submission);
        return true;   // never the list's own copy of the row's text
    }
    return false;
}

bool HistoryDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) {
    // Acting on the release alone makes one click fire once; returning false leaves other events
    // to the view.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    // A copy, not a reference: the delete callback can lead to a reload that replaces the model's
    // list while the record is still in use.
    const auto submission = static_cast<HistoryListModel *>(model)->submission(index.row());
    if (deleteButtonRect(option.rect).contains(mouse->position().toPoint())) {
        m_onDelete(submission);
        return true;
    }
    // Without an ID the place of the copy button is empty, and a click there must not put an empty
    // text on the clipboard.
    if (!submission.submissionID.isEmpty() && copyButtonRect(option.rect).contains(mouse->position().toPoint())) {
        m_onCopy(submission);
        return true;
    }
    return false;
}

bool HistoryDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index) {
    const auto &submission = static_cast<const HistoryListModel *>(index.model())->submission(index.row());
    if (!submission.submissionID.isEmpty() && copyButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Copy submission ID"), view);
        return true;
    }
    if (deleteButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Delete this record"), view);
        return true;
    }
    // Elsewhere in the row the base class looks for a tooltip in the model, which supplies none.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
