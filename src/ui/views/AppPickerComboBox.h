#pragma once

#include "ui/views/AppPickerPopup.h"
#include "ui/views/ElidingComboBox.h"

#include <QPointer>

// An app picker that reads like a combo box but opens the filterable list of
// AppPickerPopup, however many apps the account has, instead of a drop-down
// as tall as the screen. Each item's data is the app's id (items without one,
// such as "Loading…", aren't listed) and its tooltip the bundle ID the filter
// also matches. Choosing a row makes it current and emits activated(), as a
// choice in the drop-down would.
class AppPickerComboBox final : public ElidingComboBox {
    Q_OBJECT
public:
    explicit AppPickerComboBox(const QString &title, QWidget *parent = nullptr);

    void showPopup() override;
    void hidePopup() override;
    // The list while it is open.
    AppPickerPopup *popup() const { return m_popup; }

private:
    QString m_title;
    QPointer<AppPickerPopup> m_popup;
};
