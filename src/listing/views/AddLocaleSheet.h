#pragma once

#include "store/AppStoreLocale.h"

#include <QDialog>

class MetadataEditorModel;
class QComboBox;
class QPushButton;

// The sheet that adds a further App Store locale to the shown draft: every
// locale the draft doesn't hold, in the table's order, starting at fr-FR.
// Add creates the empty locale, makes it the active one and closes.
class AddLocaleSheet : public QDialog {
    Q_OBJECT
public:
    explicit AddLocaleSheet(MetadataEditorModel &model, QWidget *parent = nullptr);

    QComboBox *picker() const { return m_picker; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The chosen code, or empty while nothing offered is chosen.
    QString selectedCode() const;

private:
    void refresh();
    void add();

    MetadataEditorModel &m_model;
    QComboBox *m_picker;
    QPushButton *m_cancel;
    QPushButton *m_add;
};
