#pragma once

#include "listing/ASCSyncSheetModel.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

class ObjectStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SymbolLabel;
class ProgressLine;
class ElidingLabel;
class CredentialsWatch;

// The sheet that pushes a draft's locales to App Store Connect: the app and
// version that receive it, the field groups, the locales with the result of
// the last push, and afterwards the submission of the pushed version for
// review (after a confirmation). It can't be closed while a push or a
// submission runs. It loads once it shows with complete credentials (opened
// while the keyring is still reading the key, it shows as loading), and again
// for another account, whose arrival drops the old one's targets, report and
// question.
class ASCSyncSheet : public QDialog {
    Q_OBJECT
public:
    // clock: the screen's ("now" of the service's waits and tokens).
    ASCSyncSheet(ObjectStore &store, const PersistentId &draft, const Clock &clock, QWidget *parent = nullptr);
    // Takes the model (tests point its client at a fake server).
    explicit ASCSyncSheet(ASCSyncSheetModel *model, ObjectStore &store, QWidget *parent = nullptr);

    ASCSyncSheetModel &model() const { return *m_model; }

    QComboBox *appPicker() const { return m_appPicker; }
    QComboBox *versionPicker() const { return m_versionPicker; }
    QCheckBox *groupBox(int index) const;    // app info, version texts, what's new
    QPushButton *pushButton() const { return m_push; }
    QPushButton *submitButton() const { return m_submit; }
    // Why Submit for review waits, as the sheet shows it beside the button; empty when hidden.
    QString submitWaitText() const;
    QPushButton *closeButton() const { return m_close; }
    bool credentialsNoticeShown() const;
    QString editableCaption() const;         // empty while hidden
    QString warningText() const;             // empty while hidden
    QString localesHeader() const;
    // One entry per row: "<flag> <code>", the name (or "—") and the report line (empty when none).
    struct RowTexts {
        QString locale, name, report;
        QColor reportColour;
    };
    QList<RowTexts> rows() const;
    QString statusText() const;              // empty while there is none
    // The submission confirmation while it is shown.
    QMessageBox *confirmation() const { return m_confirmation; }

    // The submission button: reads what App Store Connect's open review
    // submission holds, then asks before anything is sent.
    void confirmSubmission();

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    void askToSubmit();
    void sync();
    void syncPickers();
    void syncRows();
    bool isBusy() const { return m_model->isSyncing() || m_model->isSubmitting(); }

    ASCSyncSheetModel *m_model;
    ObjectStore &m_store;
    CredentialsWatch *m_watch;

    SymbolLabel *m_credentialsNotice;
    QWidget *m_targets;
    QComboBox *m_appPicker;
    ProgressLine *m_loading;
    QComboBox *m_versionPicker;
    QLabel *m_editableCaption;
    SymbolLabel *m_warning;
    QList<QCheckBox *> m_groups;
    QLabel *m_localesHeader;
    QWidget *m_rowArea;
    QVBoxLayout *m_rowLayout;
    QString m_rowsBuiltFor;
    QList<QPair<QString, ElidingLabel *>> m_reportLabels;
    QList<RowTexts> m_rowTexts;
    SymbolLabel *m_status;
    QPushButton *m_close;
    QPushButton *m_submit;
    QLabel *m_submitWait;
    QPushButton *m_push;
    QPointer<QMessageBox> m_confirmation;
};
