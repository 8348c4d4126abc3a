/*
 * Opens the import sheet on a click and tracks it, so another click raises the open sheet instead
 * of adding a second one.
 */
#include "listing/views/PullFromASCButton.h"

#include "listing/views/ASCPullSheet.h"
#include "ui/SymbolIcon.h"

const QString PullFromASCButton::tooltipText = QStringLiteral(
    "Import a live App Store listing as a new draft \u2014 name, subtitle, description, keywords, what's new, plus the "
    "marketing icon and screenshots.");

PullFromASCButton::PullFromASCButton(ObjectStore &store, const Clock &clock, const QString &label, bool compact,
                                     ASCPullSheetModel::DraftCallback onDraftCreated, QWidget *parent)
    : QPushButton(parent), m_store(store), m_clock(clock), m_onDraftCreated(std::move(onDraftCreated)) {
    setIcon(SymbolIcon::icon(QStringLiteral("square.and.arrow.down")));
    if (!compact) setText(label);
    // Set in both forms, since a compact button has no text for assistive tools to read.
    setAccessibleName(label);
    setToolTip(tooltipText);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &PullFromASCButton::openSheet);
}

void PullFromASCButton::openSheet() {
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    // The sheet hands the draft on to whoever gave this button a callback.
    QPointer<PullFromASCButton> self(this);
    auto forward = [self](const PersistentId &draft) {
        if (self && self->m_onDraftCreated) self->m_onDraftCreated(draft);
    };
    // The sheet belongs to the window and can outlive this button, which is why the callback goes
    // through a guarded pointer. Closing deletes the sheet and clears m_sheet, so the next click
    // builds a new one.
    m_sheet = m_factory ? m_factory(window(), forward) : new ASCPullSheet(m_store, forward, m_clock, window());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}
