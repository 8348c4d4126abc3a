/*
 * Edits the listing texts of one locale, either the draft's own primary fields or one further
 * locale found by its id. Whether m_locale is set decides the header, where values are read and
 * where edits are written. build() creates the widgets once, then sync() copies the model's values
 * into them. A user's edit goes through write() straight to the model; counters and the keyword
 * check change only when sync() runs again. m_syncing separates the two directions, so filling the
 * editors isn't taken for typing.
 */
#include "listing/views/ListingFieldForm.h"

#include "listing/LocaleLabels.h"
#include "listing/MetadataEditorModel.h"
#include "listing/views/KeywordDuplicateCard.h"
#include "listing/views/ListingWidgets.h"
#include "ui/SymbolIcon.h"
#include "ui/views/ProjectPickerBar.h"
#include "ui/views/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFont tabularCaption() {
    QFont font = TextStyle::caption();
    // DejaVu and most UI fonts draw their digits at one width already.
    return font;
}

// The primary-locale menu's face: flag, code and a chevron on a soft capsule.
class LocaleMenuButton final : public QToolButton {
public:
    explicit LocaleMenuButton(QWidget *parent) : QToolButton(parent) {
        // One press opens the menu; the button has no action of its own.
        setPopupMode(QToolButton::InstantPopup);
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        setFocusPolicy(Qt::StrongFocus);
    }
    // The width depends on the code, so the layout is told to ask for the size again. paintEvent()
    // draws from m_code, not from the button's text.
    void setCode(const QString &code) {
        m_code = code;
        setText(flagEmoji(QStringView(code)) + QLatin1Char(' ') + code);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        QFont bold = TextStyle::callout();
        bold.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(bold);
        const int flag = metrics.horizontalAdvance(flagEmoji(QStringView(m_code)));
        // From left to right: margin 10, flag, gap 6, code, gap 6, chevron 10, margin 10. A flag
        // of 18 and a code of 40 make 100 pixels. paintEvent() steps through the same numbers with
        // the same bold font, so a change in one needs the same change in the other.
        return {10 + flag + 6 + metrics.horizontalAdvance(m_code) + 6 + 10 + 10, metrics.height() + 10};
    }
    // Equal to the size hint, so a tight layout can't squeeze the button and cut off the code or
    // chevron.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half a pixel inwards, as the focus outline is centred on this path and would otherwise
        // lose its outer half at the widget's edge. A radius of half the height makes the ends
        // round.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(area, area.height() / 2, area.height() / 2);
        painter.fillPath(path, ListingColors::withAlpha(TextStyle::secondary(palette()), 0.12));
        if (hasFocus()) {
            painter.setPen(QPen(TextStyle::accent(palette()), 1.5));
            painter.drawPath(path);
        }
        QFont bold = TextStyle::callout();
        bold.setWeight(QFont::DemiBold);
        painter.setFont(bold);
        painter.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics metrics(bold);
        int x = 10;
        const QString flag = flagEmoji(QStringView(m_code));
        painter.drawText(QRect(x, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, flag);
        // x moves past each part by its measured width and the gap of 6 that sizeHint() allows
        // for.
        x += metrics.horizontalAdvance(flag) + 6;
        painter.drawText(QRect(x, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, m_code);
        x += metrics.horizontalAdvance(m_code) + 6;
        SymbolIcon::icon(QStringLiteral("chevron.down"), TextStyle::secondary(palette())).paint(&painter, QRect(x, (height() - 10) / 2, 10, 10));
    }

private:
    QString m_code;
};

// The multi-line editors sit on a rounded panel in the window's tertiary background.
class TextPanel final : public QWidget {
public:
    explicit TextPanel(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, palette().color(QPalette::AlternateBase));
    }
};

}

// m_locale stays empty, which makes this the form of the draft's own fields.
ListingFieldForm::ListingFieldForm(MetadataEditorModel &model, QWidget *parent) : GlassCard(20, parent), m_model(model) {
    setObjectName(QStringLiteral("primaryLocaleForm"));
    build();
}

// m_locale is set before build() runs, since build() picks the header by it and already reads
// values through sync().
ListingFieldForm::ListingFieldForm(MetadataEditorModel &model, PersistentId locale, QWidget *parent)
    : GlassCard(20, parent), m_model(model), m_locale(std::move(locale)) {
    setObjectName(QStringLiteral("additionalLocaleForm"));
    build();
}

// Child widgets are deleted by the base class destructor, when this class's own members are
// already gone. A text signal arriving then would run write() on a destroyed m_locale.
ListingFieldForm::~ListingFieldForm() {
    // The editors are deleted after this form: what they report then goes nowhere.
    for (auto *edit : std::as_const(m_lines)) edit->disconnect(this);
    for (auto *edit : std::as_const(m_texts)) edit->disconnect(this);
}

QString ListingFieldForm::updatedLine(const QDateTime &updatedAt, const QDateTime &now) {
    return QStringLiteral("Updated ") + ProjectPickerBar::relativeDescription(updatedAt, now);
}

// Runs once, from the constructor. It leaves m_localeButton null for a further locale, and
// m_editing and m_updated null for the primary one; later code tests these pointers or m_locale
// before using them.
void ListingFieldForm::build() {
    auto *column = contentLayout();
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    if (!m_locale) {
        auto *title = new QLabel(QStringLiteral("Primary locale"), this);
        title->setFont(TextStyle::subheadline());
        header->addWidget(title);
        m_localeButton = new LocaleMenuButton(this);
        m_localeButton->setObjectName(QStringLiteral("primaryLocaleMenu"));
        m_localeButton->setMenu(new QMenu(m_localeButton));
        // Filled each time just before it opens, so the check mark and the disabled codes match
        // the draft at that moment.
        connect(m_localeButton->menu(), &QMenu::aboutToShow, this, &ListingFieldForm::rebuildLocaleMenu);
        header->addWidget(m_localeButton);
        header->addStretch(1);
    } else {
        m_editing = new QLabel(this);
        m_editing->setTextFormat(Qt::PlainText);
        m_editing->setFont(TextStyle::subheadline());
        header->addWidget(m_editing);
        header->addStretch(1);
        m_updated = new QLabel(this);
        m_updated->setFont(TextStyle::caption());
        TextStyle::makeSecondary(m_updated);
        header->addWidget(m_updated);
    }
    column->addLayout(header);

    for (const auto field : Listing::formFields()) {
        auto *block = new QVBoxLayout;
        block->setSpacing(6);
        auto *blockHeader = new QHBoxLayout;
        auto *label = new QLabel(Listing::formLabel(field), this);
        label->setFont(TextStyle::headline());
        blockHeader->addWidget(label);
        blockHeader->addStretch(1);
        auto *counter = new QLabel(this);
        counter->setFont(tabularCaption());
        // Each form field gets a counter and an entry in exactly one of m_lines and m_texts;
        // sync() relies on that.
        m_counters.insert(field, counter);
        blockHeader->addWidget(counter);
        block->addLayout(blockHeader);

        if (!Listing::isMultiline(field)) {
            auto *edit = new QLineEdit(this);
            edit->setPlaceholderText(Listing::formLabel(field));
            edit->setAccessibleName(Listing::formLabel(field));
            label->setBuddy(edit);
            // textChanged also fires when sync() sets the text, unlike textEdited; write() filters
            // those calls out. No length limit is set on the editor: a text that is too long stays
            // and turns its counter red.
            connect(edit, &QLineEdit::textChanged, this, [this, field](const QString &text) { write(field, text); });
            m_lines.insert(field, edit);
            block->addWidget(edit);
        } else {
            auto *panel = new TextPanel(this);
            auto *panelLayout = new QVBoxLayout(panel);
            panelLayout->setContentsMargins(8, 8, 8, 8);
            auto *edit = new QPlainTextEdit(panel);
            edit->setFrameShape(QFrame::NoFrame);
            edit->setFont(TextStyle::body());
            // Tab moves on to the next field instead of typing a tab into the listing text.
            edit->setTabChangesFocus(true);
            edit->setAccessibleName(Listing::formLabel(field));
            QPalette palette = edit->palette();
            // The editor paints no background of its own, so the rounded panel behind it shows
            // through.
            palette.setColor(QPalette::Base, Qt::transparent);
            edit->setPalette(palette);
            edit->viewport()->setAutoFillBackground(false);
            panelLayout->addWidget(edit);
            // The height is that of the panel; the editor gets 16 pixels less because of the
            // margins, and scrolls when its text is longer.
            panel->setFixedHeight(Listing::formMinimumHeight(field));
            // This signal carries no text, so the editor is captured and read in full.
            connect(edit, &QPlainTextEdit::textChanged, this, [this, field, edit] { write(field, edit->toPlainText()); });
            m_texts.insert(field, edit);
            block->addWidget(panel);
        }
        column->addLayout(block);
    }

    m_keywordCard = new KeywordDuplicateCard(this);
    column->addWidget(m_keywordCard);
    // Needs all editors, counters and the keyword card in place, as it writes to each of them.
    sync();
}

// Reads from the model, not from the editors. A further locale is looked up by id on each call, so
// no reference into the model's list is held.
QString ListingFieldForm::valueOf(ListingField field) const {
    if (!m_locale) return m_model.primaryValue(field);
    for (const auto &locale : m_model.locales())
        if (locale.id == *m_locale) return Listing::value(locale, field);
    // The locale is no longer in the model's list: the fields then show as empty, and m_syncing
    // keeps sync() from writing that emptiness back.
    return {};
}

// Passes an edit to the model under the record this form stands for. Without the m_syncing check,
// loading a record would come back as edits of its own fields.
void ListingFieldForm::write(ListingField field, const QString &text) {
    if (m_syncing) return;
    if (m_locale)
        m_model.setLocaleField(*m_locale, field, text);
    else
        m_model.setPrimaryField(field, text);
}

// Brings every widget in line with the model and may be called at any time, also after this form's
// own edits. It has to run after a change for the counters and the keyword card to follow.
void ListingFieldForm::sync() {
    m_syncing = true;
    for (const auto field : Listing::formFields()) {
        const QString value = valueOf(field);
        if (auto *line = m_lines.value(field)) {
            // Setting a line edit's text moves the cursor to the end and drops its undo history,
            // so an equal text is left alone.
            if (line->text() != value) line->setText(value);
        } else if (auto *text = m_texts.value(field)) {
            // setPlainText() likewise resets the cursor and undo history.
            if (text->toPlainText() != value) text->setPlainText(value);
        }
        // Counted from the model's value, the same source counterIsOver() uses.
        const auto counter = Listing::formCounter(field, value);
        auto *label = m_counters.value(field);
        label->setText(counter.text());
        TextStyle::setForeground(label, counter.isOver() ? ListingColors::red(palette()) : TextStyle::secondary(palette()));
    }
    // Cleared only after the last editor is filled; from here on text changes count as typing
    // again.
    m_syncing = false;
    m_keywordCard->setFields(valueOf(ListingField::appName), valueOf(ListingField::subtitle), valueOf(ListingField::keywords));

    if (m_localeButton) {
        // The cast holds because build() assigns nothing but a LocaleMenuButton. Without a
        // selected draft the button keeps the code it showed last.
        if (const auto draft = m_model.selectedDraft()) static_cast<LocaleMenuButton *>(m_localeButton)->setCode(draft->locale);
    }
    if (m_locale) {
        for (const auto &locale : m_model.locales()) {
            if (locale.id != *m_locale) continue;
            m_editing->setText(QStringLiteral("Editing ") + Listing::flaggedCode(locale.locale));
            // The age is worked out against the model's clock at this moment; it doesn't advance
            // by itself between syncs.
            m_updated->setText(updatedLine(locale.updatedAt, m_model.edits().clock().now()));
        }
    }
}

// Lists every locale, marks the draft's current one and disables those the model refuses. clear()
// deletes the old actions with their connections, so reopening never leaves two handlers for one
// choice. Without a draft the menu stays empty.
void ListingFieldForm::rebuildLocaleMenu() {
    auto *menu = m_localeButton->menu();
    menu->clear();
    const auto draft = m_model.selectedDraft();
    if (!draft) return;
    const QIcon check = SymbolIcon::icon(QStringLiteral("checkmark"));
    for (const auto locale : allCases<AppStoreLocale>()) {
        const QString code = rawValue(locale);
        auto *action = menu->addAction(code == draft->locale ? check : QIcon(), Listing::menuLabel(locale));
        // The raw code travels with the action, since the visible label is only meant for reading.
        action->setData(code);
        // A code the draft already holds as a further locale can't become the primary one too.
        if (!m_model.canChoosePrimaryLocale(code)) {
            action->setEnabled(false);
            action->setToolTip(QStringLiteral("Already a further locale of this draft"));
        }
        // The code is captured by value, as the loop variable is gone by the time an action is
        // triggered.
        connect(action, &QAction::triggered, this, [this, code] { m_model.choosePrimaryLocale(code); });
    }
    // Menus don't show the tooltips of their actions by default; without this the reason for a
    // disabled locale would stay hidden.
    menu->setToolTipsVisible(true);
}

// Null for a multi-line field, as textEdit() is for a single-line one.
QLineEdit *ListingFieldForm::lineEdit(ListingField field) const { return m_lines.value(field); }
QPlainTextEdit *ListingFieldForm::textEdit(ListingField field) const { return m_texts.value(field); }
// The field must be one of Listing::formFields(), as others have no counter label. This is the
// text on screen, from the last sync().
QString ListingFieldForm::counterText(ListingField field) const { return m_counters.value(field)->text(); }
// Computed afresh from the model, so it can be ahead of counterText() until sync() runs.
bool ListingFieldForm::counterIsOver(ListingField field) const {
    return Listing::formCounter(field, valueOf(field)).isOver();
}
QString ListingFieldForm::headerText() const {
    // m_editing exists only in a further locale's form; the primary form reports the selected
    // draft's code, or nothing without a draft.
    if (m_editing) return m_editing->text();
    const auto draft = m_model.selectedDraft();
    return draft ? draft->locale : QString();
}
QString ListingFieldForm::updatedText() const { return m_updated ? m_updated->text() : QString(); }
