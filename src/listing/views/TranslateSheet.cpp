/*
 * Lets the user tick locales of one draft and start a translation run into them. The widgets are
 * built once; every changed signal from TranslateSheetModel runs sync(), which copies the model's
 * state into them and rebuilds the rows only when the listed locale ids differ. Ticks travel the
 * other way through each box's toggled signal, which is blocked while sync() sets the boxes. While
 * a run is going, reject() and closeEvent() both refuse to close the sheet.
 */
#include "listing/views/TranslateSheet.h"

#include "listing/LocaleLabels.h"
#include "listing/views/ListingWidgets.h"
#include "ui/views/SymbolLabel.h"
#include "ui/views/TextStyle.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

TranslateSheet::TranslateSheet(ObjectStore &store, PersistentId draft, const Clock &clock, QWidget *parent)
    : TranslateSheet(store, std::move(draft), std::nullopt, clock, parent) {}

TranslateSheet::TranslateSheet(ObjectStore &store, PersistentId draft, std::optional<AIEndpoint> endpoint, const Clock &clock,
                               QWidget *parent)
    : QDialog(parent), m_model(new TranslateSheetModel(store, std::move(draft), std::move(endpoint), clock, this)) {
    setObjectName(QStringLiteral("translateSheet"));
    setWindowTitle(QStringLiteral("Translate with AI"));
    setModal(true);
    setFixedWidth(540);
    build();
    // Connected once the widgets exist, because sync() writes to all of them; the call below then
    // fills in the first state.
    connect(m_model, &TranslateSheetModel::changed, this, &TranslateSheet::sync);
    sync();
}

void TranslateSheet::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // Ties the dialog to its size hint, so it grows and shrinks as sync() shows and hides the
    // lines below.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *title = new QLabel(QStringLiteral("Translate with AI"), this);
    title->setFont(TextStyle::title2());
    column->addWidget(title);

    m_explanation = new QLabel(this);
    // Rich text is needed for the bold locale code that sync() puts into the sentence.
    m_explanation->setTextFormat(Qt::RichText);
    m_explanation->setWordWrap(true);
    m_explanation->setFont(TextStyle::callout());
    // 500 plus the two side margins of 20 makes the sheet's width of 540.
    m_explanation->setFixedWidth(500);
    TextStyle::makeSecondary(m_explanation);
    column->addWidget(m_explanation);

    m_unavailable = new SymbolLabel(QStringLiteral("sparkles.slash"), {}, this);
    m_unavailable->setColor(ListingColors::orange(palette()));
    m_unavailable->setWordWrap(true);
    column->addWidget(m_unavailable);

    m_listArea = new QWidget(this);
    auto *listColumn = new QVBoxLayout(m_listArea);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(8);
    auto *scroll = new QScrollArea(m_listArea);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMaximumHeight(220);
    scroll->setFixedWidth(500);
    auto *rowsWidget = new QWidget(scroll);
    m_rows = new QVBoxLayout(rowsWidget);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    scroll->setWidget(rowsWidget);
    // Has to follow setWidget(), which switches auto-fill on for the widget it is given.
    rowsWidget->setAutoFillBackground(false);
    listColumn->addWidget(scroll);

    m_selectButtons = new QWidget(m_listArea);
    auto *selectRow = new QHBoxLayout(m_selectButtons);
    selectRow->setContentsMargins(0, 0, 0, 0);
    auto *selectAll = new QPushButton(QStringLiteral("Select all"), m_selectButtons);
    auto *clear = new QPushButton(QStringLiteral("Clear"), m_selectButtons);
    for (auto *button : {selectAll, clear}) {
        // Push buttons in a dialog are auto-default, so a focused one would answer Enter. Turning
        // that off here and on Cancel leaves Enter to the translate button, the default one.
        button->setAutoDefault(false);
        QFont small = TextStyle::caption();
        button->setFont(small);
        selectRow->addWidget(button);
    }
    selectRow->addStretch(1);
    connect(selectAll, &QPushButton::clicked, m_model, &TranslateSheetModel::selectAll);
    connect(clear, &QPushButton::clicked, m_model, &TranslateSheetModel::clearSelection);
    listColumn->addWidget(m_selectButtons);
    column->addWidget(m_listArea);

    m_noLocales = new QLabel(QStringLiteral("Add a locale first."), this);
    m_noLocales->setFont(TextStyle::callout());
    TextStyle::makeSecondary(m_noLocales);
    column->addWidget(m_noLocales);

    m_progress = new SymbolLabel(QStringLiteral("wand.and.stars"), {}, this);
    m_progress->setTextFont(TextStyle::callout());
    m_progress->setColor(TextStyle::accent(palette()));
    column->addWidget(m_progress);

    m_status = new SymbolLabel(QStringLiteral("info.circle"), {}, this);
    m_status->setTextFont(TextStyle::callout());
    m_status->setWordWrap(true);
    m_status->textLabel()->setFixedWidth(470);
    column->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_translate = symbolButton(QStringLiteral("globe.americas.fill"), {}, this);
    m_translate->setObjectName(QStringLiteral("translateButton"));
    m_translate->setDefault(true);
    makeProminent(m_translate);
    // translateSelected() is a coroutine, so the click returns before the run is over. Nothing is
    // left to do in the continuation, because progress and outcome are read from the model in
    // sync().
    connect(m_translate, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->translateSelected(), this, [] {}); });
    buttons->addWidget(m_translate);
    column->addLayout(buttons);
}

// Compares the ids in order, so adding, removing or reordering locales rebuilds the list. With no
// locales at the first call both lists are empty, and it returns without building anything.
void TranslateSheet::rebuildRows() {
    const auto listed = m_model->listedLocales();
    QList<PersistentId> ids;
    for (const auto &locale : listed) ids.append(locale.id);
    if (ids == m_rowIds) {
        // Same rows: only the content marks may have changed.
        for (qsizetype i = 0; i < listed.size(); ++i) {
            // m_checks was filled in the order of the listed locales, so index i means the same
            // locale in both. The mark isn't stored; it is found by its object name inside the row
            // that holds the checkbox.
            auto *mark = m_checks[i].second->parentWidget()->findChild<QLabel *>(QStringLiteral("contentMark"));
            if (mark) mark->setText(TranslateSheetModel::hasContent(listed[i]) ? QStringLiteral("has content") : QStringLiteral("empty"));
        }
        return;
    }
    m_rowIds = ids;
    // Cleared together with the rows, so that sync() and checkBox() never meet a box that is
    // waiting to be deleted.
    m_checks.clear();
    while (auto *item = m_rows->takeAt(0)) {
        // The stretch at the end of the list is an item without a widget; only the item itself is
        // deleted for it.
        if (auto *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const auto &locale : listed) {
        // Created without a parent; addWidget() below moves it under the scroll area's widget,
        // which then owns it.
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 12, 0);
        auto *check = new QCheckBox(Listing::translationRowLabel(locale.locale), row);
        const QString code = locale.locale;
        connect(check, &QCheckBox::toggled, m_model, [this, code](bool on) {
            // The lambda holds its own copy of the code, as the loop's locale is gone when the box
            // is clicked. Nothing is sent if the model already agrees, which avoids a needless
            // round of updates.
            if (m_model->isSelected(code) != on) m_model->setSelected(code, on);
        });
        line->addWidget(check);
        line->addStretch(1);
        auto *mark = new QLabel(TranslateSheetModel::hasContent(locale) ? QStringLiteral("has content") : QStringLiteral("empty"), row);
        mark->setObjectName(QStringLiteral("contentMark"));
        mark->setFont(TextStyle::caption());
        TextStyle::makeSecondary(mark);
        line->addWidget(mark);
        m_rows->addWidget(row);
        m_checks.append({code, check});
    }
    // Keeps a short list at the top. It has to be added anew each time because the loop above took
    // it out with the rows.
    m_rows->addStretch(1);
}

void TranslateSheet::sync() {
    // The code is escaped because the label reads its text as markup.
    m_explanation->setText(QStringLiteral("Localize every field of the primary locale (<b>") + m_model->primaryCode().toHtmlEscaped() +
                           QStringLiteral("</b>) into the locales below using the on-device model. Existing values in the "
                                          "target locale will be overwritten."));
    const auto reason = m_model->unavailableReason();
    m_unavailable->setVisible(reason.has_value());
    m_unavailable->setText(reason.value_or(QString()));

    // Must come before the lines that follow: they rely on m_rowIds and m_checks matching the
    // current list.
    rebuildRows();
    const bool hasLocales = !m_rowIds.isEmpty();
    m_listArea->setVisible(hasLocales);
    m_noLocales->setVisible(!hasLocales);
    for (const auto &[code, check] : m_checks) {
        // Without the blocker setChecked() would emit toggled and call back into the model in the
        // middle of an update.
        const QSignalBlocker blocker(check);
        check->setChecked(m_model->isSelected(code));
    }

    const auto progress = m_model->progressText();
    m_progress->setVisible(progress.has_value());
    m_progress->setText(progress.value_or(QString()));
    const auto status = m_model->statusMessage();
    m_status->setVisible(status.has_value());
    m_status->setText(status.value_or(QString()));
    m_status->setSymbol(m_model->statusIsFailure() ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("info.circle"));
    m_status->setColor(m_model->statusIsFailure() ? ListingColors::red(palette()) : TextStyle::secondary(palette()));

    m_cancel->setEnabled(!m_model->isRunning());
    m_translate->setText(m_model->translateButtonTitle());
    m_translate->setEnabled(m_model->canTranslate());
}

// Finds the box by exact code and returns null for a locale that has no row.
QCheckBox *TranslateSheet::checkBox(const QString &code) const {
    for (const auto &[each, check] : m_checks)
        if (each == code) return check;
    return nullptr;
}

QString TranslateSheet::explanationText() const { return m_explanation->text(); }
// isVisibleTo() asks whether the label would show if the sheet did, so these getters also work
// before the sheet is opened. A hidden line reads as an empty string.
QString TranslateSheet::unavailableText() const { return m_unavailable->isVisibleTo(this) ? m_unavailable->text() : QString(); }
QString TranslateSheet::progressText() const { return m_progress->isVisibleTo(this) ? m_progress->text() : QString(); }
QString TranslateSheet::statusText() const { return m_status->isVisibleTo(this) ? m_status->text() : QString(); }

// Escape arrives here directly, so disabling the Cancel button in sync() wouldn't be enough.
void TranslateSheet::reject() {
    if (m_model->isRunning()) return;   // a run can't be abandoned halfway
    QDialog::reject();
}

void TranslateSheet::closeEvent(QCloseEvent *event) {
    if (m_model->isRunning()) {
        // Ignoring the event tells Qt that the window stays open, which also covers its title bar
        // button and calls to close().
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
