/*
 * Declares the promote dialog on top of the group picking sheet; callers pass a build and
 * credentials, and the private constructor takes the finished sheet model.
 */
#pragma once

#include "launch/views/GroupPickingSheet.h"

class QLabel;
class ElidingLabel;

// The sheet that hands one build to beta groups.
class PromoteBuildSheet final : public GroupPickingSheet {
    Q_OBJECT
public:
    PromoteBuildSheet(TestFlightModel &model, TestFlightModel::ASCBuild build, ASCCredentials credentials,
                      QWidget *parent = nullptr);

    PromoteBuildSheetModel &sheetModel() const { return *m_sheet; }
    QString subtitle() const;
    bool showsNoGroupsWarning() const;

protected:
    void togglesRebuilt() override;

private:
    PromoteBuildSheet(PromoteBuildSheetModel *sheet, QWidget *parent);
    // The object the base class also works on, kept here under its concrete type.
    PromoteBuildSheetModel *m_sheet;
    ElidingLabel *m_subtitle;
    QWidget *m_warning;
    QWidget *m_listArea;
};
