/*
 * Provides two locale dialogs for the studio: one adds a screenshot locale, the other has AI
 * translate the primary headlines into the locales the user ticks. The first asks its model
 * directly and closes once the locale is added. The second follows its model: clicks change the
 * model, whose changed signal runs sync(), and sync() rewrites the rows, texts and buttons. While
 * a translation runs, that dialog can't be dismissed.
 */
#include "studio/views/StudioSheets.h"

#include "ai/AIService.h"
#include "listing/LocaleLabels.h"
#include "studio/ScreenshotStudioModel.h"
#include "studio/TranslateHeadlinesModel.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/SheetFit.h"
#include "ui/views/StatusLine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

QLabel *sheetTitle(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(TextStyle::title2());
    return label;
}

// Wraps, because both dialogs have a fixed width. The text format stays on QLabel's automatic
// detection, so a caller that fills in text from the model sets the format itself.
QLabel *sheetSecondaryText(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(TextStyle::callout());
    TextStyle::makeSecondary(label);
    return label;
}

}

// Keeps a reference to the model, which must outlive the dialog. The list of free locales is read
// once, here, and isn't refreshed while the dialog is open.
AddScreenshotLocaleSheet::AddScreenshotLocaleSheet(ScreenshotStudioModel &model, QWidget *parent)
    : QDialog(parent), m_model(model) {
    setWindowTitle(QStringLiteral("Add locale"));
    setFixedWidth(460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(sheetTitle(QStringLiteral("Add locale"), this));
    column->addWidget(sheetSecondaryText(
        QStringLiteral("Pick a target locale for screenshot headlines. You can then translate the primary headlines with AI."), this));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Locale"), this));
    m_picker = new QComboBox(this);
    // The label is for reading; the raw locale value is stored as the entry's data and is what the
    // Add button passes to the model.
    for (const auto locale : m_model.availableLocales()) m_picker->addItem(Listing::menuLabel(locale), rawValue(locale));
    // The sheet starts on French (France) when it is still free.
    const int french = m_picker->findData(rawValue(AppStoreLocale::frFR));
    m_picker->setCurrentIndex(french >= 0 ? french : 0);
    row->addWidget(m_picker, 1);
    column->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_add = new QPushButton(QStringLiteral("Add"), this);
    m_add->setDefault(true);
    // With no free locale the picker is empty and Add stays disabled, so its handler doesn't run
    // without a current entry.
    m_add->setEnabled(m_picker->count() > 0);
    // A failed save keeps the sheet open and says why in it, as the studio's status line does behind it.
    m_failure = new StatusLine(this);
    // Added before the button row goes into the column, so the failure line stands between the
    // picker and the buttons.
    column->addWidget(m_failure);
    connect(m_add, &QPushButton::clicked, this, [this] {
        // Removes the message of an earlier attempt, which would otherwise stay if this one fails
        // without a message of its own.
        m_failure->clear();
        if (m_model.addLocale(m_picker->currentData().toString())) {
            accept();
            return;
        }
        // The model's status may hold a message of another kind, so it is shown here only when it
        // is marked as a failure.
        if (m_model.statusKind() == ScreenshotStudioModel::StatusKind::failure && m_model.statusMessage())
            m_failure->setStatus(*m_model.statusMessage(), StatusLine::Kind::failure);
        SheetFit::holdToContent(this);   // as tall as the failure line makes it
    });
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    SheetFit::holdToContent(this);
}

TranslateScreenshotHeadlinesSheet::TranslateScreenshotHeadlinesSheet(ObjectStore &store, const PersistentId &project,
                                                                     QWidget *parent)
    : TranslateScreenshotHeadlinesSheet(new TranslateHeadlinesModel(store, project, new AIService), parent) {}

TranslateScreenshotHeadlinesSheet::TranslateScreenshotHeadlinesSheet(TranslateHeadlinesModel *model, QWidget *parent)
    : QDialog(parent), m_model(model) {
    // The dialog takes ownership, so the model is deleted with it, whether it was made by the
    // other constructor or handed in. A caller that passes one must allocate it with new and not
    // delete it.
    m_model->setParent(this);
    setWindowTitle(QStringLiteral("Translate headlines with AI"));
    setFixedWidth(540);
    build();
    connect(m_model, &TranslateHeadlinesModel::changed, this, &TranslateScreenshotHeadlinesSheet::sync);
    sync();
}

// QDialog sends Escape and the window's close button through reject() as well, so this one check
// keeps the dialog open in all these cases while a translation runs.
void TranslateScreenshotHeadlinesSheet::reject() {
    if (!m_model->isRunning()) QDialog::reject();
}

void TranslateScreenshotHeadlinesSheet::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(sheetTitle(QStringLiteral("Translate headlines with AI"), this));
    m_intro = sheetSecondaryText(QString(), this);
    // The text set in sync() has the locale in bold, so rich text is fixed here and sync() must
    // escape the locale it inserts.
    m_intro->setTextFormat(Qt::RichText);
    column->addWidget(m_intro);
    m_unavailable = new QLabel(this);
    m_unavailable->setWordWrap(true);
    m_unavailable->setTextFormat(Qt::PlainText);
    TextStyle::setForeground(m_unavailable, TextStyle::warning(palette()));
    column->addWidget(m_unavailable);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // A long list of locales scrolls inside this height and doesn't stretch the dialog.
    scroll->setMaximumHeight(220);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setSpacing(6);
    scroll->setWidget(m_list);
    column->addWidget(scroll);
    m_listButtons = new QWidget(this);
    auto *listButtons = new QHBoxLayout(m_listButtons);
    listButtons->setContentsMargins(0, 0, 0, 0);
    auto *all = new QPushButton(QStringLiteral("Select all"), m_listButtons);
    connect(all, &QPushButton::clicked, m_model, &TranslateHeadlinesModel::selectAll);
    auto *clear = new QPushButton(QStringLiteral("Clear"), m_listButtons);
    connect(clear, &QPushButton::clicked, m_model, &TranslateHeadlinesModel::clearSelection);
    listButtons->addWidget(all);
    listButtons->addWidget(clear);
    listButtons->addStretch(1);
    column->addWidget(m_listButtons);
    m_empty = sheetSecondaryText(QStringLiteral("Add a locale first."), this);
    column->addWidget(m_empty);
    m_progress = new QLabel(this);
    m_progress->setTextFormat(Qt::PlainText);
    TextStyle::setForeground(m_progress, TextStyle::accent(palette()));
    column->addWidget(m_progress);
    m_status = sheetSecondaryText(QString(), this);
    m_status->setTextFormat(Qt::PlainText);
    column->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &TranslateScreenshotHeadlinesSheet::reject);
    buttons->addWidget(m_cancel);
    m_translate = new QPushButton(SymbolIcon::icon(QStringLiteral("globe.americas.fill")), QString(), this);
    m_translate->setDefault(true);
    // translateSelected() is a coroutine, so the click returns while the translation is still
    // going on. The callback is empty because progress and outcome arrive through the model's
    // changed signal.
    connect(m_translate, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->translateSelected(), this, [] {}); });
    buttons->addWidget(m_translate);
    column->addLayout(buttons);
}

void TranslateScreenshotHeadlinesSheet::sync() {
    m_intro->setText(QStringLiteral("Localize the primary locale (<b>%1</b>) headline + subheadline into the locales below. "
                                    "Existing values in the target locale will be overwritten.")
                         .arg(m_model->primaryLocale().toHtmlEscaped()));
    const auto availability = m_model->availability();
    m_unavailable->setVisible(!availability.isAvailable());
    m_unavailable->setText(availability.reason());

    // Rebuilt from a click inside them: the old rows go once that click is over.
    while (auto *item = m_rows->takeAt(0)) {
        if (auto *widget = item->widget()) {
            // deleteLater() leaves the old row in m_list until control is back in the event loop;
            // hiding it keeps it from showing through the new rows meanwhile.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto entries = m_model->entries();
    for (const auto &entry : entries) {
        auto *row = new QWidget(m_list);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *toggle = new QCheckBox(Listing::translationRowLabel(entry.locale), row);
        // Set before the signal is connected. The other way round, ticking the box here would call
        // setSelected() on the model while the rows are still being rebuilt.
        toggle->setChecked(m_model->selection().contains(entry.locale));
        // A copy for the lambda, which outlives both the loop variable and the list of entries.
        const QString code = entry.locale;
        connect(toggle, &QCheckBox::toggled, this, [this, code](bool on) { m_model->setSelected(code, on); });
        layout->addWidget(toggle);
        layout->addStretch(1);
        auto *state = new QLabel(entry.headline.isEmpty() ? QStringLiteral("empty") : QStringLiteral("has content"), row);
        state->setFont(TextStyle::caption());
        TextStyle::makeSecondary(state);
        layout->addWidget(state);
        m_rows->addWidget(row);
    }
    // QScrollArea puts its widget inside a viewport, so the first parent is the viewport and the
    // second the scroll area, which has to be hidden with the list.
    m_list->parentWidget()->parentWidget()->setVisible(!entries.isEmpty());
    m_listButtons->setVisible(!entries.isEmpty());
    m_empty->setVisible(entries.isEmpty());
    m_progress->setVisible(m_model->progressText().has_value());
    m_progress->setText(m_model->progressText().value_or(QString()));
    m_status->setVisible(m_model->statusMessage().has_value());
    m_status->setText(m_model->statusMessage().value_or(QString()));
    // The label is reused, so both branches set its colour; without the second one a message after
    // a failure would keep the failure colour.
    if (m_model->statusIsFailure()) TextStyle::setForeground(m_status, TextStyle::failure(palette()));
    else TextStyle::makeSecondary(m_status);
    // Matches reject(), which ignores the request during a run, so the button doesn't look usable
    // when it would do nothing.
    m_cancel->setEnabled(!m_model->isRunning());
    m_translate->setText(m_model->translateButtonTitle());
    m_translate->setEnabled(m_model->canTranslate());
}
