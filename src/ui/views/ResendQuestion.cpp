#include "ui/views/ResendQuestion.h"

#include "connect/UnansweredWrite.h"
#include "ui/views/AppShortcuts.h"
#include "ui/views/QuestionBox.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>


void askResendOver(QWidget *window) {
    QPointer<QWidget> main(window);
    const UnansweredWrite::Ask ask = [main](UnansweredWrite::Question question) -> QCoro::Task<bool> {
        QWidget *parent = QApplication::activeWindow() ? QApplication::activeWindow() : main.data();
        QPointer box = new QMessageBox(QMessageBox::Question, question.title, question.text, QMessageBox::Yes | QMessageBox::No, parent);
        QuestionBox::fit(box);   // a long name wraps, or is cut in the middle, and "Send it again?" stays in view
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
        box->setWindowModality(Qt::WindowModal);
        // Asked in a loop of its own: an answer awaited as the box's signal never reached the
        // write that asked, which then stayed busy. A box whose window went answers No.
        const int answer = box->exec();
        delete box.data();   // gone before anything else asks (an active box would parent the next one)
        co_return answer == QMessageBox::Yes;
    };
    UnansweredWrite::setAsk(ask);
    // A write whose record can't be kept on disk is asked about in the same box.
    UnansweredWrite::setAskUnrecorded(ask);
}

namespace {

// The quit box's text column, and the most of it shown before it scrolls.
constexpr int quitTextWidth = 440;
constexpr int quitTextHeight = 320;

// Words of the quit box as a label wraps them (a long name is cut in the
// middle, a run without spaces breaks anywhere), with the whole text as its
// tooltip when a name was cut.
QLabel *quitLabel(const QString &text, const QString &name) {
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QString shown = QuestionBox::fitted(text);
    label->setText(shown);
    if (QString(shown).remove(QChar(0x200B)) != text) label->setToolTip(text);
    return label;
}

// The writes the quit box names, in a column `width` wide that scrolls once
// they are taller than quitTextHeight.
class QuitTextPane final : public QScrollArea {
public:
    QuitTextPane(const QString &text, int width, QWidget *parent) : QScrollArea(parent) {
        auto *label = quitLabel(text, QStringLiteral("quitText"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(label);
        viewport()->setAutoFillBackground(false);
        label->setAutoFillBackground(false);
        int whole = label->heightForWidth(width);
        const bool scrolls = whole > quitTextHeight;
        // Taller than the pane: the scroll bar takes its width from the column.
        setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        if (scrolls) whole = label->heightForWidth(width - verticalScrollBar()->sizeHint().width());
        m_height = std::min(whole, quitTextHeight);
        setFixedWidth(width);
        // A box made lower to fit its window (SheetFit) scrolls more of it.
        setMinimumHeight(std::min(m_height, 3 * label->fontMetrics().lineSpacing()));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // Tab stops here only where there is something to scroll: a text always
        // shown whole goes from the box's first key to its buttons.
        if (!scrolls && minimumHeight() >= m_height) setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return {width(), m_height}; }
    // A scroll area's own least size holds room for its scroll bar's arrows,
    // which a layout would add under a text of a line or two.
    QSize minimumSizeHint() const override { return {width(), minimumHeight()}; }

private:
    int m_height = 0;
};

}

QStringList quitTextParts(const QString &text) {
    const qsizetype lastBreak = text.lastIndexOf(QStringLiteral("\n\n"));
    if (lastBreak <= 0) return {text};
    return {text.left(lastBreak), text.mid(lastBreak + 2)};
}

bool mayQuitWithUnconfirmed(QWidget *window) {
    const QString text = UnansweredWrite::quitText(UnansweredWrite::Writes::instance().pendingWrites());
    if (text.isEmpty()) return true;
    QPointer box = new QDialog(window);
    box->setObjectName(QString::fromLatin1(quitQuestionName));
    box->setWindowTitle(QStringLiteral("Unconfirmed changes"));
    // Like a message box: Ctrl+Q here quits nothing a second time.
    AppShortcuts::leaveAlone(box);
    auto *row = new QHBoxLayout(box);
    row->setSpacing(16);
    auto *icon = new QLabel(box);
    const int iconSide = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
    icon->setPixmap(box->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, box).pixmap(iconSide, iconSide));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(12);
    row->addLayout(column, 1);
    // Over a narrow window the column gives way; never narrower than a few words.
    const int room = window ? window->width() - iconSide - 96 : quitTextWidth;
    const int width = std::clamp(room, 240, quitTextWidth);
    // The writes scroll; what the app does about them stays in view above the buttons.
    const QStringList parts = quitTextParts(text);
    column->addWidget(new QuitTextPane(parts.first(), width, box), 1);
    if (parts.size() > 1) {
        auto *note = quitLabel(parts.last(), QStringLiteral("quitNote"));
        note->setParent(box);
        note->setFixedWidth(width);
        column->addWidget(note);
    }
    auto *buttons = new QDialogButtonBox(box);
    auto *quit = buttons->addButton(QStringLiteral("Quit"), QDialogButtonBox::AcceptRole);
    auto *stay = buttons->addButton(QStringLiteral("Don't Quit"), QDialogButtonBox::RejectRole);
    quit->setObjectName(QStringLiteral("quit"));
    stay->setObjectName(QStringLiteral("dontQuit"));
    quit->setAutoDefault(false);
    stay->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    column->addWidget(buttons);
    stay->setFocus(Qt::OtherFocusReason);
    if (window) box->setWindowModality(Qt::WindowModal);
    // Escape and the window manager's close answer Don't Quit (a rejection).
    const int answer = box->exec();
    delete box.data();
    return answer == QDialog::Accepted;
}

void sayDamagedRecords(QWidget *window, const QStringList &lines) {
    if (lines.isEmpty()) return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Unconfirmed changes"), lines.join(QStringLiteral("\n\n")),
                                QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->show();
}
