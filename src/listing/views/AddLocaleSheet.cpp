/*
 * Asks for one App Store locale and adds it to the draft through the model. The constructor fills
 * the picker once from the locales the model still offers, so later changes to the draft don't
 * alter the list. Each change of choice runs refresh(), which alone decides whether Add is
 * enabled. add() repeats the check against the model, hands over the code and closes the sheet.
 */
#include "listing/views/AddLocaleSheet.h"

#include "listing/LocaleLabels.h"
#include "listing/MetadataEditorModel.h"
#include "listing/views/ListingWidgets.h"
#include "ui/views/SheetFit.h"
#include "ui/views/TextStyle.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AddLocaleSheet::AddLocaleSheet(MetadataEditorModel &model, QWidget *parent) : QDialog(parent), m_model(model) {
    setObjectName(QStringLiteral("addLocaleSheet"));
    setWindowTitle(QStringLiteral("Add locale"));
    setModal(true);
    setFixedWidth(460);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto *title = new QLabel(QStringLiteral("Add locale"), this);
    title->setFont(TextStyle::title2());
    column->addWidget(title);
    auto *explanation = new QLabel(
        QStringLiteral("Pick an App Store locale to add to this draft. You can translate from the primary locale with AI after."), this);
    explanation->setFont(TextStyle::callout());
    explanation->setWordWrap(true);
    TextStyle::makeSecondary(explanation);
    column->addWidget(explanation);

    auto *form = new QFormLayout;
    m_picker = new QComboBox(this);
    m_picker->setMaxVisibleItems(16);
    m_picker->setPlaceholderText(QStringLiteral("Choose a locale"));
    form->addRow(QStringLiteral("Locale"), m_picker);
    column->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Dialog buttons take over as default when focused; with this off, Enter stays with Add.
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    m_add = new QPushButton(QStringLiteral("Add"), this);
    m_add->setDefault(true);
    makeProminent(m_add);
    buttons->addWidget(m_add);
    column->addLayout(buttons);

    // Offered: every App Store locale the draft doesn't hold, in the table's order.
    for (const auto locale : m_model.availableLocales()) m_picker->addItem(Listing::menuLabel(locale), rawValue(locale));
    // The choice starts at fr-FR; when the draft holds it already, nothing is chosen yet.
    m_picker->setCurrentIndex(m_picker->findData(QStringLiteral("fr-FR")));

    // Connected after the picker is filled and preset, so setup triggers no refresh; the direct
    // call below sets Add's first state.
    connect(m_picker, &QComboBox::currentIndexChanged, this, &AddLocaleSheet::refresh);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &AddLocaleSheet::add);
    refresh();
    SheetFit::holdToContent(this);
}

QString AddLocaleSheet::selectedCode() const { return m_picker->currentData().toString(); }

void AddLocaleSheet::refresh() {
    const QString code = selectedCode();
    // With nothing chosen the index is -1 and the code empty, so Add stays disabled until a locale
    // is picked.
    m_add->setEnabled(m_picker->count() > 0 && !code.isEmpty() && !m_model.usedCodes().contains(code));
}

void AddLocaleSheet::add() {
    const QString code = selectedCode();
    // Checked again here because the used codes may have changed since the last refresh().
    if (code.isEmpty() || m_model.usedCodes().contains(code)) return;
    m_model.addLocale(code);   // a failed save is shown by the editor's status line
    accept();
}
