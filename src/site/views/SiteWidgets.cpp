/*
 * Makes the labels, captions and bound inputs that the studio's cards are put together from. Each
 * bound input carries values both ways: a user's change goes out through the callback given at
 * construction, and setValue() brings the model's value in without calling it back. That silence
 * is what prevents a loop when an edit changes the model and the model refreshes the cards. It
 * rests on the signal each input listens to, or on blocking signals where the signal can't tell
 * typing from code.
 */
#include "site/views/SiteWidgets.h"

#include "ui/SymbolIcon.h"
#include "ui/views/GlassCard.h"
#include "ui/views/TextStyle.h"
#include "ui/views/ToggleSwitch.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace SiteWidgets {

// Spacing and alignment are starting values; a caller can change them on the card's
// contentLayout().
GlassCard *card(QWidget *parent) {
    auto *result = new GlassCard(20, parent);
    result->contentLayout()->setSpacing(10);
    result->contentLayout()->setAlignment(Qt::AlignTop);
    return result;
}

QWidget *titleLabel(const QString &symbol, const QString &title, QWidget *parent, bool subheadline) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *icon = new QLabel(box);
    // The symbol follows the font: 14 pixels beside a subheadline, 18 beside a headline.
    const int side = subheadline ? 14 : 18;
    icon->setPixmap(SymbolIcon::icon(symbol, TextStyle::accent(box->palette())).pixmap(side, side));
    row->addWidget(icon);
    auto *text = new QLabel(title, box);
    // QLabel guesses the format by default; plain text shows a title such as "<b>" letter for
    // letter.
    text->setTextFormat(Qt::PlainText);
    auto font = subheadline ? TextStyle::subheadline() : TextStyle::headline();
    font.setWeight(QFont::DemiBold);
    text->setFont(font);
    row->addWidget(text);
    // Takes up the spare width, so symbol and title stay together at the leading edge.
    row->addStretch(1);
    return box;
}

QLabel *caption(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(TextStyle::caption());
    TextStyle::makeSecondary(label);
    return label;
}

// Hands the label back through `text`, which must not be null, so the caller can fill it later.
// The returned box owns the label, and the pointer is good only as long as the box lives.
QWidget *infoLine(QLabel **text, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *icon = new QLabel(box);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("info.circle"), TextStyle::secondary(box->palette())).pixmap(14, 14));
    // Aligned to the top, the symbol stays beside the first line when the text wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    *text = new QLabel(box);
    (*text)->setTextFormat(Qt::PlainText);
    (*text)->setWordWrap(true);
    (*text)->setFont(TextStyle::callout());
    (*text)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyle::makeSecondary(*text);
    row->addWidget(*text, 1);
    return box;
}

BoundLine::BoundLine(const QString &title, const QString &placeholder, std::function<void(const QString &)> onEdit,
                     QWidget *parent, int titleWidth)
    : QWidget(parent) {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    if (!title.isEmpty()) {
        auto *label = new QLabel(title, this);
        label->setTextFormat(Qt::PlainText);
        // A fixed width lines up the fields of several rows under one another and goes with the
        // small caption style; 0 leaves the title at its natural width and font.
        if (titleWidth > 0) {
            label->setFixedWidth(titleWidth);
            label->setFont(TextStyle::caption());
            TextStyle::makeSecondary(label);
        }
        m_row->addWidget(label);
    }
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(placeholder);
    // A field without a title is announced by its placeholder, so screen readers still get a name.
    m_field->setAccessibleName(title.isEmpty() ? placeholder : title);
    m_row->addWidget(m_field, 1);
    // textEdited is sent for the user's changes only, not for setText(), so setValue() needs no
    // signal blocking here.
    connect(m_field, &QLineEdit::textEdited, this, [onEdit = std::move(onEdit)](const QString &text) { onEdit(text); });
}

void BoundLine::setValue(const QString &text) {
    // setText() would move the cursor to the end. If the user types "ab" and the model hands "ab"
    // back, the texts match and the cursor stays put.
    if (m_field->text() != text) m_field->setText(text);
}

BoundText::BoundText(std::function<void(const QString &)> onEdit, int minimumHeight, bool monospaced, QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_editor = new QPlainTextEdit(this);
    m_editor->setMinimumHeight(minimumHeight);
    // Tab moves on to the next field instead of putting a tab character into the text.
    m_editor->setTabChangesFocus(true);
    auto font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : TextStyle::callout();
    // The system's fixed font has its own size; this brings it to that of the callout font used
    // otherwise.
    if (monospaced) font.setPointSizeF(TextStyle::callout().pointSizeF());
    m_editor->setFont(font);
    column->addWidget(m_editor);
    // Unlike textEdited on a line edit, textChanged is also sent when code sets the text, which is
    // why setValue() blocks signals.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this, onEdit = std::move(onEdit)] {
        if (!m_editor->signalsBlocked()) onEdit(m_editor->toPlainText());
    });
}

void BoundText::setValue(const QString &text) {
    // setPlainText() resets the cursor and the undo history, so an equal text must leave the
    // editor alone.
    if (m_editor->toPlainText() == text) return;
    const QSignalBlocker block(m_editor);
    m_editor->setPlainText(text);
}

// Of the two layouts, the headline one shows the symbol and title and leaves out the hint; the
// other shows title and hint and leaves out the symbol.
BoundSwitch::BoundSwitch(const QString &title, const QString &hint, std::function<void(bool)> onToggle, QWidget *parent,
                         bool headline, const QString &symbol)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (headline) {
        row->addWidget(titleLabel(symbol, title, this), 1);
    } else {
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *label = new QLabel(title, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        auto font = TextStyle::callout();
        // The title is set bolder only when a hint stands below it, to tell the two apart.
        if (!hint.isEmpty()) font.setWeight(QFont::DemiBold);
        label->setFont(font);
        texts->addWidget(label);
        if (!hint.isEmpty()) texts->addWidget(caption(hint, this));
        row->addLayout(texts, 1);
    }
    m_switch = new ToggleSwitch(this);
    m_switch->setAccessibleName(title);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // clicked comes from a user's press and not from setChecked(), so values set by code don't
    // reach the callback.
    connect(m_switch, &QAbstractButton::clicked, this, [onToggle = std::move(onToggle)](bool on) { onToggle(on); });
}

void BoundSwitch::setValue(bool on) {
    if (m_switch->isChecked() == on) return;
    // setChecked() still sends toggled, so the blocker keeps listeners attached through toggle()
    // quiet as well.
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(on);
}

QPushButton *symbolButton(const QString &symbol, const QString &title, QWidget *parent) {
    auto *button = new QPushButton(SymbolIcon::icon(symbol), title, parent);
    // In a dialog, a push button is auto-default unless told otherwise, and Enter could then press
    // it.
    button->setAutoDefault(false);
    return button;
}

}
