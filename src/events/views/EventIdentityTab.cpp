/*
 * Builds a form over the sheet's model: the widgets start from the model's values, and each edit
 * is written back at once by a signal handler, so saving gathers no fields and just runs the
 * model's save. In the other direction only the button follows the model; its label and enabled
 * state are read again after a name edit and on two model signals. The other widgets are filled
 * once, in the constructor, and don't follow changes made elsewhere.
 */
#include "events/views/EventIdentityTab.h"

#include "events/EventSheetModel.h"
#include "listing/views/ListingWidgets.h"
#include "ui/TextStyle.h"
#include "ui/views/ScreenColumn.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace EventVocabulary;

namespace {

// Appends a titled box to the column and returns its empty form, so sections appear in the order
// of the calls. The growth policy lets expandable fields fill the width on styles that would
// otherwise keep them at their size hint.
QFormLayout *section(const QString &title, QVBoxLayout *column, QWidget *parent) {
    auto *box = new QGroupBox(title, parent);
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addWidget(box);
    return form;
}

// A picker over every case of E with its label; `set` stores the choice.
template <class E> QComboBox *picker(E current, QWidget *parent, std::function<void(E)> set) {
    auto *combo = new QComboBox(parent);
    for (const E value : allCases<E>()) combo->addItem(label(value), rawValue(value));
    // Items were added in the order of allCases, so a combo index is also a position in that list.
    // A value missing from the list gives -1 and leaves the picker blank.
    combo->setCurrentIndex(int(allCases<E>().indexOf(current)));
    // Connected after the starting index is set, so filling the picker doesn't call `set`. An
    // index of -1 means no choice and stores nothing.
    QObject::connect(combo, &QComboBox::currentIndexChanged, parent, [set = std::move(set)](int index) {
        if (index >= 0) set(allCases<E>().at(index));
    });
    return combo;
}

}

EventIdentityTab::EventIdentityTab(EventSheetModel &model, QWidget *parent) : QWidget(parent), m_model(model) {
    auto *column = new QVBoxLayout(this);
    column->setSpacing(14);
    auto *title = new QLabel(QStringLiteral("Identity & display"), this);
    title->setFont(TextStyle::headline());
    column->addWidget(title);

    auto *identity = section(QStringLiteral("Identity"), column, this);
    m_name = new QLineEdit(m_model.referenceName, this);
    m_name->setPlaceholderText(QStringLiteral("Summer Launch 2026"));
    // textEdited fires for typing but not for setText. This handler also refreshes the button, so
    // that it follows the name as it is typed.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_model.referenceName = text;
        syncSave();
    });
    identity->addRow(QStringLiteral("Reference name (internal only)"), m_name);
    if (!m_model.existing()) {
        m_locale = new QComboBox(this);
        m_locale->addItems(EventSheetModel::primaryLocaleChoices());
        // addItems has already selected the first code. The model's own code is restored before
        // the connection below is made; with the connection in place earlier, the handler would
        // overwrite the model's locale with that first code.
        m_locale->setCurrentIndex(int(EventSheetModel::primaryLocaleChoices().indexOf(m_model.primaryLocale)));
        connect(m_locale, &QComboBox::currentTextChanged, this, [this](const QString &code) { m_model.primaryLocale = code; });
        identity->addRow(QStringLiteral("Primary locale"), m_locale);
    } else {
        auto *locale = new QLabel(m_model.primaryLocale, this);
        // Keeps QLabel from guessing the format and reading the code as markup.
        locale->setTextFormat(Qt::PlainText);
        identity->addRow(QStringLiteral("Primary locale"), locale);
    }

    auto *display = section(QStringLiteral("Display"), column, this);
    m_badge = picker<Badge>(m_model.badge, this, [this](Badge value) { m_model.badge = value; });
    display->addRow(QStringLiteral("Badge"), m_badge);
    m_priority = picker<Priority>(m_model.priority, this, [this](Priority value) { m_model.priority = value; });
    display->addRow(QStringLiteral("Priority"), m_priority);

    auto *audience = section(QStringLiteral("Audience"), column, this);
    m_purpose = picker<Purpose>(m_model.purpose, this, [this](Purpose value) { m_model.purpose = value; });
    audience->addRow(QStringLiteral("Purpose"), m_purpose);
    m_purchase = picker<PurchaseReq>(m_model.purchaseReq, this, [this](PurchaseReq value) { m_model.purchaseReq = value; });
    audience->addRow(QStringLiteral("Purchase requirement"), m_purchase);

    auto *link = section(QStringLiteral("Deep link (optional)"), column, this);
    m_deepLink = new QLineEdit(m_model.deepLink, this);
    m_deepLink->setPlaceholderText(QStringLiteral("e.g. myapp://event/summer"));
    m_deepLink->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_deepLink->setAccessibleName(QStringLiteral("Deep link"));
    connect(m_deepLink, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.deepLink = text; });
    link->addRow(m_deepLink);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // Created without text, which syncSave() supplies at the end of the constructor. The icon is
    // chosen here once, by whether the event already exists.
    m_save = symbolButton(m_model.existing() ? QStringLiteral("checkmark") : QStringLiteral("plus"), QString(), this);
    makeProminent(m_save);
    connect(m_save, &QPushButton::clicked, this, [this] { QCoro::connect(m_model.saveIdentity(), this, [] {}); });
    row->addWidget(m_save);
    column->addLayout(row);
    column->addStretch(1);
    connect(&m_model, &EventSheetModel::workingChanged, this, &EventIdentityTab::syncSave);
    connect(&m_model, &EventSheetModel::readingFirstChanged, this, &EventIdentityTab::syncSave);
    syncSave();
}

// Reads label and state from the model each time, so it needs no arguments and can serve as the
// slot of both signals. It needs m_save, so the constructor calls it after the button is built.
void EventIdentityTab::syncSave() {
    m_save->setText(m_model.saveIdentityLabel());
    ScreenColumn::setEnabledKeepingPlace(m_save, m_model.canSaveIdentity());   // pressed, it keeps the focus while it saves
}
