#pragma once

#include "store/PersistentId.h"

#include <QDialog>

enum class CanvasPreset;
class CredentialsWatch;
class ObjectStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class ScreenshotUploadModel;

// Sends the studio's project into an App Store Connect screenshot set: the
// app, version and locale pickers, the display type and pixel size it maps
// to, the count of screenshots already there with the replace switch, and
// the upload with its progress and result lines. It loads once it shows with
// complete credentials (opened while the keyring is still reading the key, it
// shows as loading), and again for another account, whose arrival drops the
// old one's choices and lines (a stopped upload's outcome stays) and leaves
// its app for the user to pick.
class ScreenshotUploadSheet : public QDialog {
    Q_OBJECT
public:
    ScreenshotUploadSheet(ObjectStore &store, const PersistentId &project, QWidget *parent = nullptr);
    // Tests hand in a model whose client talks to a fake.
    explicit ScreenshotUploadSheet(ScreenshotUploadModel *model, QWidget *parent = nullptr);

    ScreenshotUploadModel &model() const { return *m_model; }
    QPushButton *uploadButton() const { return m_upload; }
    QComboBox *appPicker() const { return m_app; }

    void startUpload();
    // The question before replacing <n> screenshots of the display type: they
    // go after the upload, or first when the set is full.
    static QString confirmationTitle(int count);
    static QString confirmationText(int count, const QString &displayType);
    // The project's thumbnail, in device-independent pixels: 110 wide, of the
    // preset's aspect (its height rounded to the nearest pixel).
    static QSize thumbnailSize(CanvasPreset preset);
    QLabel *statusLabel() const { return m_status; }
    QLabel *cleanupLabel() const { return m_cleanup; }
    QLabel *textCutLabel() const { return m_textCut; }
    QPushButton *retryCleanupButton() const { return m_retryCleanup; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The replace question while it is open.
    QMessageBox *question() const { return m_question; }

protected:
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void sync();
    void fitHeight();
    bool confirm(int count);

    ScreenshotUploadModel *m_model;
    CredentialsWatch *m_watch;
    QScrollArea *m_scroll = nullptr;   // all but the buttons
    QVBoxLayout *m_column = nullptr;   // its content
    QWidget *m_form = nullptr;
    QLabel *m_noCredentials = nullptr;
    QLabel *m_thumbnail = nullptr;
    QLabel *m_preset = nullptr;
    QLabel *m_size = nullptr;
    QLabel *m_type = nullptr;
    QComboBox *m_app = nullptr;
    QComboBox *m_version = nullptr;
    QComboBox *m_locale = nullptr;
    QLabel *m_loading = nullptr;
    QLabel *m_textCut = nullptr;   // the chosen locale's texts are cut to leave the screenshot its room
    QLabel *m_count = nullptr;
    QCheckBox *m_replace = nullptr;
    QLabel *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_cleanup = nullptr;
    QPushButton *m_retryCleanup = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_upload = nullptr;
    QMessageBox *m_question = nullptr;   // open while confirm() waits for an answer
};
