/*
 * Opens an AppPickerPopup in place of the combo box's own drop-down and turns the chosen id back
 * into the current item. m_popup clears itself once the closed popup is deleted, and until then
 * showPopup() does nothing.
 */
#include "ui/views/AppPickerComboBox.h"

#include "ui/views/AppPickerPopup.h"

AppPickerComboBox::AppPickerComboBox(const QString &title, QWidget *parent) : ElidingComboBox(parent), m_title(title) {}

void AppPickerComboBox::showPopup() {
    if (m_popup) return;
    QList<AppPickerPopup::Entry> entries;
    entries.reserve(count());
    for (int index = 0; index < count(); ++index) {
        if (itemData(index).toString().isEmpty()) continue;
        entries.append({itemData(index).toString(), itemText(index), itemData(index, Qt::ToolTipRole).toString(), index == currentIndex(), false});
    }
    if (entries.isEmpty()) return;
    auto *popup = new AppPickerPopup(m_title, {{QString(), entries}}, this);
    m_popup = popup;
    connect(popup, &AppPickerPopup::chosen, this, [this](const QString &id) {
        // By id: the items may have been listed anew while the list was open.
        const int index = findData(id);
        if (index < 0) return;
        setCurrentIndex(index);
        // setCurrentIndex() doesn't emit activated(), which Qt keeps for the user's own choices,
        // so it is emitted here.
        Q_EMIT activated(index);
    });
    popup->popUp(this);
}

void AppPickerComboBox::hidePopup() {
    if (m_popup) m_popup->close();
}
