#pragma once

#include "simulator/SimulatorService.h"

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SimulatorCompanionModel;
class StatusLine;

// The Simulator Tools screen: the simulators in a column on the left, the
// controls for the selected one in tabs on the right, one status line below.
class SimulatorCompanionView : public QWidget {
    Q_OBJECT
public:
    explicit SimulatorCompanionView(SimulatorService service = SimulatorService(), QWidget *parent = nullptr);

    SimulatorCompanionModel *model() const { return m_model; }
    // What the device column's empty card says.
    QString emptyStateText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildDeviceColumn();
    QWidget *buildControlColumn();
    QWidget *buildPushTab();
    QWidget *buildDeepLinkTab();
    QWidget *buildComparisonCard();
    QWidget *deviceRow(const BootedDevice &device);
    void rebuildDevices();
    void refreshControls();

    SimulatorCompanionModel *m_model;
    QVBoxLayout *m_deviceRows = nullptr;
    QWidget *m_emptyCard = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_deviceScroll = nullptr;
    QButtonGroup *m_tabButtons = nullptr;
    QStackedWidget *m_panels = nullptr;
    QToolButton *m_targetMenu = nullptr;
    QLineEdit *m_bundleField = nullptr;
    QCheckBox *m_customJSON = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_editor = nullptr;
    QPushButton *m_sendPush = nullptr;
    QLineEdit *m_urlField = nullptr;
    QPushButton *m_openURL = nullptr;
    QProgressBar *m_spinner = nullptr;
    StatusLine *m_status = nullptr;
};
