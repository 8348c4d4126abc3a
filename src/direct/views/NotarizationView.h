/*
 * Declares a widget that keeps one NotarizationModel and the pointers to the controls laid out in
 * its cards. Callers reach the model through model(), and the panels that ask for a path sit in a
 * replaceable struct, so the screen can be driven without real dialogs.
 */
#pragma once

#include "direct/NotarizationModel.h"

#include <QWidget>

#include <functional>

class CodeBox;
class CredentialsWatch;
class HistoryDelegate;
class HistoryListModel;
class ObjectStore;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// The notarization screen: pick an archive, see the exact commands, run the
// notary tool in the app or through a terminal script, watch its output,
// staple the ticket and browse every past submission.
class NotarizationView final : public QWidget {
    Q_OBJECT
public:
    // Each function returns a path, or an empty optional when there is none to act on.
    struct Dialogs {
        std::function<std::optional<QString>()> pickArchive;
        std::function<std::optional<QString>()> askKeyCopyPath;
        std::function<std::optional<QString>()> askScriptPath;
    };

    // The options default to an empty set, so a caller that needs nothing special passes only the
    // store and the settings callback.
    NotarizationView(ObjectStore *store, std::function<void()> openSettings,
                     NotarizationModel::Options options = {}, QWidget *parent = nullptr);

    // Dereferences without a null check, so the constructor has to set m_model.
    NotarizationModel &model() { return *m_model; }
    // Replaces the file panels (tests answer them).
    void setDialogs(Dialogs dialogs) { m_dialogs = std::move(dialogs); }
    QString commandPreview() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildExplainerCard();
    QWidget *buildConnectCard();
    QWidget *buildFileCard();
    QWidget *buildPreviewCard();
    QWidget *buildActionsCard();
    QWidget *buildOutputCard();
    QWidget *buildHistoryCard();

    void pickFile();
    void runInTerminal();
    void refresh();
    void reloadHistory();
    void resetOutput();

    // m_store and m_model have no initializer, unlike the pointers below that start null: the
    // constructor must give both a value.
    ObjectStore *m_store;
    std::function<void()> m_openSettings;
    NotarizationModel *m_model;
    CredentialsWatch *m_watch = nullptr;
    Dialogs m_dialogs;

    QWidget *m_connectCard = nullptr;
    QWidget *m_workflow = nullptr;
    QStackedWidget *m_fileStack = nullptr;
    QLabel *m_fileName = nullptr;
    QLabel *m_filePath = nullptr;
    CodeBox *m_preview = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_terminal = nullptr;
    QPushButton *m_staple = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_noXcrun = nullptr;
    QPushButton *m_copyOutput = nullptr;
    QPlainTextEdit *m_output = nullptr;
    QLabel *m_historyCount = nullptr;
    QLabel *m_historyEmpty = nullptr;
    QListView *m_history = nullptr;
    HistoryListModel *m_historyModel = nullptr;
    HistoryDelegate *m_historyDelegate = nullptr;
};
