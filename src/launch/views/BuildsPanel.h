#pragma once

#include "launch/TestFlightModel.h"
#include "launch/views/TestFlightWidgets.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The builds card's content: "Recent builds" with their count, then one row
// per build (processing symbol, version and build number, state pills, upload
// and expiry lines, "Promote" for a valid build that hasn't expired), or the
// empty line. Rebuilt when the model's builds change.
class BuildsPanel final : public CountedPanel {
    Q_OBJECT
public:
    explicit BuildsPanel(TestFlightModel &model, QWidget *parent = nullptr);

    // What one row shows, for tests and accessibility.
    struct Row {
        QString symbol;
        QString title;
        QStringList pills;
        QString upload;              // empty without an upload date
        QString expiry;              // empty when hidden
        QColor expiryColor;
        QPushButton *promote = nullptr;
        bool divider = false;
    };
    const QList<Row> &rows() const { return m_rows; }

Q_SIGNALS:
    void promoteRequested(const TestFlightModel::ASCBuild &build);

private:
    void rebuild();
    QWidget *buildRow(const TestFlightModel::ASCBuild &build, Row &row);

    TestFlightModel &m_model;
    QWidget *m_rowArea;
    QVBoxLayout *m_rowLayout;
    QList<Row> m_rows;
};
