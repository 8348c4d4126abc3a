#pragma once

#include "listing/ASCPullSheetModel.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>

class CredentialsWatch;
class ElidingLabel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SymbolLabel;

// The sheet that imports an app's live App Store listing as a new draft
// (with its icon, screenshots, previews and a site project). It loads the
// developer's apps once it shows with complete credentials (opened while the
// keyring is still reading the key, it shows as loading and loads when the
// key arrives), loads again for another account, whose arrival drops the old
// one's apps and listing, and stays open after an import with its summary;
// it can't be closed while an import runs.
class ASCPullSheet : public QDialog {
    Q_OBJECT
public:
    // onDraftCreated receives the new draft (the editor selects it); may be empty.
    // clock: the screen's, which stamps the imported draft.
    ASCPullSheet(ObjectStore &store, ASCPullSheetModel::DraftCallback onDraftCreated, const Clock &clock, QWidget *parent = nullptr);
    // Takes the model (tests point its client at a fake server).
    explicit ASCPullSheet(ASCPullSheetModel *model, QWidget *parent = nullptr);

    ASCPullSheetModel &model() const { return *m_model; }

    // What the tests read.
    QComboBox *appPicker() const { return m_appPicker; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *chooseFolderButton() const { return m_chooseFolder; }
    QCheckBox *optionBox(int index) const;   // icon, screenshots, previews, site
    QCheckBox *localeBox(const QString &code) const;
    QStringList localeRowTexts() const;      // per row: code, badge, name and tags joined by " | "
    bool credentialsNoticeShown() const;
    bool listingShown() const;
    bool loadingShown() const;
    QString summaryText() const;             // the line under the app's name
    QString folderText() const;
    QString statusText() const;              // empty while there is none
    QString statusSymbol() const;
    QString progressText() const;            // empty while no import step runs
    bool thumbnailShown() const;

    // The folder chooser (an open panel for one folder, prompt "Choose").
    void chooseFolder();

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    void sync();
    void syncAppPicker();
    void rebuildLocaleRows();
    void loadThumbnail(const QUrl &url);
    void reload();

    ASCPullSheetModel *m_model;
    CredentialsWatch *m_watch;

    SymbolLabel *m_credentialsNotice;
    QWidget *m_content;
    QComboBox *m_appPicker;
    QPushButton *m_refresh;
    QWidget *m_loading;
    QWidget *m_listingPanel;
    QLabel *m_thumbnail;
    QLabel *m_appName;
    QLabel *m_summary;
    QList<QCheckBox *> m_options;
    QWidget *m_folderRow;
    ElidingLabel *m_folder;
    QPushButton *m_chooseFolder;
    QWidget *m_localeArea;
    QScrollArea *m_localeScroll;
    QVBoxLayout *m_localeRows;
    QList<QPair<QString, QCheckBox *>> m_localeBoxes;
    QStringList m_localeRowTexts;
    QString m_rowsBuiltFor;
    SymbolLabel *m_status;
    QPushButton *m_retry;
    QWidget *m_progress;
    QLabel *m_progressLabel;
    QPushButton *m_close;
    QPushButton *m_import;

    QUrl m_thumbnailUrl;
    QPixmap m_thumbnailImage;
    bool m_thumbnailLoaded = false;
};
