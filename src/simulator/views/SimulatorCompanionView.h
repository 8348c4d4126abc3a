#pragma once

#include "platform/Clock.h"
#include "simulator/SimulatorService.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class AppPickerPopup;
class CredentialsStore;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class SimulatorCompanionModel;

// The Simulator Tools screen: the simulators in a column on the left, the
// controls for the selected one in tabs on the right, one status row below.
class SimulatorCompanionView final : public QWidget {
    Q_OBJECT
public:
    // credentials: whose App Store Connect apps the push tab offers (loaded each
    // time the screen shows with complete credentials, dropped when they are
    // cleared or replaced); none offers none.
    explicit SimulatorCompanionView(SimulatorService service = SimulatorService(), CredentialsStore *credentials = nullptr,
                                    QUrl ascBaseUrl = {}, const Clock &clock = Clock::system(), QWidget *parent = nullptr);
    ~SimulatorCompanionView() override;

    SimulatorCompanionModel *model() const { return m_model; }
    // The push tab's target list, while it is open.
    AppPickerPopup *targetPicker() const;
    // Opens it under the "Target app" menu button (what pressing the button does).
    void showTargetPicker();
    // What the device column's empty card says.
    QString emptyStateText() const;

    // Asks where to save a capture: the proposed file name and the file type's
    // suffix; an empty answer cancels. The default asks with a save dialog.
    using SavePathChooser = std::function<QString(const QString &proposedName, const QString &suffix)>;
    void setSavePathChooser(SavePathChooser chooser) { m_chooseSavePath = std::move(chooser); }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The target app's bundle ID on its menu button, cut to the button's width.
    void showTarget();
    QWidget *buildDeviceColumn();
    QWidget *buildControlColumn();
    QHBoxLayout *buildStatusRow(QWidget *parent);
    QWidget *buildPushTab();
    QWidget *buildDeepLinkTab();
    QWidget *buildStatusBarTab();
    QWidget *buildLocationTab();
    QWidget *buildAppearanceTab();
    QWidget *buildLanguageTab();
    QWidget *buildCaptureTab();
    QWidget *buildComparisonCard();
    QWidget *deviceRow(const BootedDevice &device);
    void rebuildDevices();
    void refreshControls();
    void refreshStatusBarTab();
    void refreshStatus();
    void initialLoad();
    void startScreenshot();
    void startRecording();
    QString chooseSavePath(const QString &proposedName, const QString &suffix);

    SimulatorCompanionModel *m_model;
    CredentialsStore *m_credentials;
    SavePathChooser m_chooseSavePath;
    // What the device column shows now; it's rebuilt only when these change.
    QList<BootedDevice> m_shownDevices;
    std::optional<QString> m_shownSelection;
    bool m_devicesShown = false;

    QVBoxLayout *m_deviceRows = nullptr;
    QWidget *m_emptyCard = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_deviceScroll = nullptr;
    QButtonGroup *m_tabButtons = nullptr;
    QWidget *m_panels = nullptr;
    // Push
    QPushButton *m_targetMenu = nullptr;
    QPointer<AppPickerPopup> m_targetPicker;
    QLineEdit *m_bundleField = nullptr;
    QCheckBox *m_customJSON = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_editor = nullptr;
    QPushButton *m_sendPush = nullptr;
    // Deep link
    QLineEdit *m_urlField = nullptr;
    QPushButton *m_openURL = nullptr;
    // Status bar
    QLineEdit *m_timeField = nullptr;
    QLineEdit *m_operatorField = nullptr;
    QLabel *m_batteryLabel = nullptr;
    QSlider *m_batterySlider = nullptr;
    QButtonGroup *m_batteryStates = nullptr;
    QLabel *m_wifiLabel = nullptr;
    QSlider *m_wifiSlider = nullptr;
    QLabel *m_cellularLabel = nullptr;
    QSlider *m_cellularSlider = nullptr;
    QPushButton *m_applyOverrides = nullptr;
    QPushButton *m_clearOverrides = nullptr;
    // Location
    QComboBox *m_locationPreset = nullptr;
    QLineEdit *m_latField = nullptr;
    QLineEdit *m_lonField = nullptr;
    QPushButton *m_setLocation = nullptr;
    QPushButton *m_clearLocation = nullptr;
    // Appearance
    QCheckBox *m_dark = nullptr;
    QComboBox *m_contentSize = nullptr;
    QCheckBox *m_increaseContrast = nullptr;
    QCheckBox *m_reduceMotion = nullptr;
    // Language
    QLineEdit *m_languageField = nullptr;
    QLineEdit *m_localeField = nullptr;
    QPushButton *m_applyLanguage = nullptr;
    // Capture
    QPushButton *m_takeScreenshot = nullptr;
    QPushButton *m_startRecording = nullptr;
    QPushButton *m_stopRecording = nullptr;
    QWidget *m_recordingRow = nullptr;
    QLabel *m_recordingName = nullptr;
    // Status row
    QProgressBar *m_spinner = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusText = nullptr;
};
