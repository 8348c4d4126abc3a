#pragma once

#include "launch/TestFlightSheets.h"

#include <QDialog>

class GroupToggle;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The sheet that hands one build to beta groups.
class PromoteBuildSheet final : public QDialog {
    Q_OBJECT
public:
    PromoteBuildSheet(TestFlightModel &model, TestFlightModel::ASCBuild build, ASCCredentials credentials,
                      QWidget *parent = nullptr);

    PromoteBuildSheetModel &sheetModel() const { return *m_sheet; }
    QList<GroupToggle *> toggles() const { return m_toggles; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString subtitle() const;
    bool showsNoGroupsWarning() const;

    void reject() override;   // not while the request runs

private:
    void rebuildToggles();
    void sync();

    PromoteBuildSheetModel *m_sheet;
    QLabel *m_subtitle;
    QWidget *m_warning;
    QWidget *m_listArea;
    QVBoxLayout *m_list;
    QList<GroupToggle *> m_toggles;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};
