/*
 * Edits one documentation page through a private copy, m_page, with each change also passed to the
 * shared SiteEdits buffer. The store is needed only to fetch the page in present(); from then on
 * the sheet writes through the buffer alone. A title change may carry the slug along, and the
 * order is shown both in a label and in a stepper with a limited range. Done stamps the page and
 * accepts, and done() flushes the buffer for each way the dialog can finish.
 */
#include "site/views/DocPageEditor.h"

#include "site/SiteEdits.h"
#include "site/SiteEntries.h"
#include "site/views/SiteEditorSheet.h"
#include "site/views/SiteWidgets.h"
#include "store/ObjectStore.h"
#include "ui/views/NumberField.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

DocPageEditor *DocPageEditor::present(ObjectStore &store, SiteEdits &edits, const PersistentId &id, QWidget *parent) {
    auto page = store.fetch<DocPage>(id);
    if (!page) return nullptr;
    // Applied before the sheet is built, as its fields are filled from this copy and not read
    // again from the store.
    edits.overlay(*page);
    auto *sheet = new DocPageEditor(edits, *page, parent);
    // The returned pointer is good only until the sheet closes and is deleted; a null result means
    // there was no such page.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

// The buffer is held by reference and has to outlive the sheet, since done() still uses it.
DocPageEditor::DocPageEditor(SiteEdits &edits, DocPage page, QWidget *parent)
    : QDialog(parent), m_edits(edits), m_page(std::move(page)) {
    setWindowTitle(QStringLiteral("Edit doc page"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(640, 560);
    resize(720, 680);
    auto *column = SiteEditorSheet::frame(this);
    column->addWidget(SiteEditorSheet::title(QStringLiteral("Edit doc page"), this));

    auto *form = SiteEditorSheet::section(QString(), this, column);
    // Kept in a local because no other method reaches this field; its parent owns it. Title and
    // slug are members because the title callback writes to the slug field.
    auto *section = new SiteWidgets::BoundLine(QStringLiteral("Section (optional)"), QStringLiteral("Getting Started"),
                                               [this](const QString &text) { edit(&DocPage::section, text); }, this, 120);
    section->setValue(m_page.section);
    form->addWidget(section);
    // Runs on each title change and needs m_slug, which is made after this field, so it must not
    // be called earlier.
    m_title = new SiteWidgets::BoundLine(QStringLiteral("Title"), QString(), [this](const QString &text) {
        edit(&DocPage::title, text);
        const auto slug = SiteEntries::slugAfterTitleChange(m_page.slug, text);
        // Without a difference nothing is written, so a slug that doesn't follow the title gets no
        // edit of its own.
        if (slug != m_page.slug) {
            edit(&DocPage::slug, slug);
            m_slug->setValue(slug);
        }
    }, this, 120);
    m_title->setValue(m_page.title);
    form->addWidget(m_title);
    m_slug = new SiteWidgets::BoundLine(QStringLiteral("Slug"), QStringLiteral("installation"),
                                        [this](const QString &text) { edit(&DocPage::slug, text); }, this, 120);
    m_slug->field()->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_slug->setValue(m_page.slug);
    form->addWidget(m_slug);

    auto *orderRow = new QHBoxLayout;
    m_orderLabel = new QLabel(this);
    orderRow->addWidget(m_orderLabel);
    m_order = new NumberField(0, this);
    m_order->setRange(0, SiteEntries::orderMaximum);
    m_order->setAccessibleName(QStringLiteral("Order"));
    // A stored order outside the stepper's range is shown clamped and kept until the stepper moves.
    {
        const QSignalBlocker block(m_order);
        // The clamp runs on the 64-bit value, before the narrowing to int, so a very large stored
        // order can't wrap round.
        m_order->setValue(int(std::clamp<qint64>(m_page.order, 0, SiteEntries::orderMaximum)));
    }
    // The label shows the stored order itself: for -3 it reads "Order: -3" while the stepper
    // stands at 0.
    m_orderLabel->setText(QStringLiteral("Order: ") + QString::number(m_page.order));
    // Connected after the first value is set, so the clamped number doesn't replace the stored one
    // on opening. The stepper reports a double; the conversion drops any fraction, and label and
    // page get the same whole number.
    connect(m_order, &NumberField::valueChanged, this, [this](double value) {
        edit(&DocPage::order, qint64(value));
        m_orderLabel->setText(QStringLiteral("Order: ") + QString::number(qint64(value)));
    });
    orderRow->addWidget(m_order);
    orderRow->addStretch(1);
    form->addLayout(orderRow);
    form->addWidget(NumberField::problemLine(m_order, this));

    auto *bodySection = SiteEditorSheet::section(QStringLiteral("Body"), this, column, 1);
    auto *body = new SiteWidgets::BoundText([this](const QString &text) { edit(&DocPage::body, text); }, 300, true, this);
    body->editor()->setAccessibleName(QStringLiteral("Body"));
    body->setValue(m_page.body);
    bodySection->addWidget(body, 1);

    SiteEditorSheet::footer(this, [this] { finish(); });
}

// Changes the sheet's copy first, then moves the value into the buffer; in the other order the
// copy would be set from a value already moved away. The page's id tells the buffer which object
// the change belongs to.
template <class M>
void DocPageEditor::edit(M DocPage::*member, M value) {
    m_page.*member = value;
    m_edits.set(m_page.id, member, std::move(value), false);
}

void DocPageEditor::finish() {
    // Must come before accept(), which runs done() and its flush. Leaving the sheet another way
    // keeps the edits but doesn't stamp the page.
    m_edits.stamp<DocPage>(m_page.id);
    accept();
}

void DocPageEditor::done(int result) {
    // Accepting, Escape and the window's close button all pass through here, so typed text still
    // in the buffer is written before the dialog reports that it has finished.
    m_edits.flush();
    QDialog::done(result);
}
