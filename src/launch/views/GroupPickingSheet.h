#pragma once

#include "launch/TestFlightSheets.h"
#include "launch/views/GroupToggle.h"
#include "ui/views/StatusLine.h"

#include <QDialog>

class QPushButton;
class QVBoxLayout;

// What the promote and add-tester sheets share: the column with its margins,
// the group toggles that follow the model's groups, and the button row of
// "Cancel" and the confirm button, both off while the request runs (when the
// sheet can't be closed either). A successful request closes the sheet.
class GroupPickingSheet : public QDialog {
    Q_OBJECT
public:
    QList<GroupToggle *> toggles() const { return m_toggles; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The line above the buttons says why the last request failed, that App
    // Store Connect doesn't show it yet (drawn as a note, not as a failure),
    // or what the one that runs waits for: each empty while the line says another.
    QString failureText() const;
    QString watchingText() const;
    QString progressText() const;

    void reject() override;   // not while the request runs

protected:
    GroupPickingSheet(GroupPickingSheetModel *sheet, GroupToggle::Style style, QWidget *parent);
    QVBoxLayout *column() const { return m_column; }
    // The scroll area of the toggles, to add where the sheet wants it.
    QWidget *toggleArea(int maxHeight, int spacing);
    // Adds the button row at the end and shows the toggles.
    void finish(const QString &confirmSymbol);
    // After the toggles were made again.
    virtual void togglesRebuilt() {}

private:
    void rebuildToggles();
    void sync();
    QString lineOf(StatusLine::Kind kind) const;

    GroupPickingSheetModel *m_sheet;
    GroupToggle::Style m_style;
    QVBoxLayout *m_column;
    QVBoxLayout *m_list = nullptr;
    QList<GroupToggle *> m_toggles;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
    StatusLine *m_failure = nullptr;
};
