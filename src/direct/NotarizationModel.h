#pragma once

#include "connect/ASCCredentials.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CredentialsStore;
class ObjectStore;

// The state of the notarization screen's current run and its actions: the
// in-app run of the notary tool, stapling, and the hand-off to a terminal.
// Lives on the main thread as long as the screen; keeps nothing between screens
// (the history is in the store).
class NotarizationModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotarizationModel)
public:
    // A terminal program and the arguments that come before the script's path.
    struct TerminalCommand {
        QString program;
        QStringList argumentsBeforeScript;
    };
    static QList<TerminalCommand> defaultTerminals();
    // What a terminal is started with: the script, then a wait for Return.
    static QStringList terminalArguments(const TerminalCommand &terminal, const QString &scriptPath);

    struct Options {
        QString xcrunPath = QStringLiteral("/usr/bin/xcrun");
        QString temporaryFolder;                        // empty: the system's
        CredentialsStore *credentials = nullptr;        // none: CredentialsStore::shared()
        QList<TerminalCommand> terminals = defaultTerminals();
    };

    // The pane keeps at most this many characters, dropping the oldest lines.
    static constexpr qsizetype maxOutputLength = 1'000'000;

    NotarizationModel(ObjectStore *store, Options options, QObject *parent = nullptr);

    const std::optional<QString> &pickedPath() const { return m_pickedPath; }
    void setPickedPath(const QString &path);
    bool isRunning() const { return m_running; }
    const QString &output() const { return m_output; }
    const std::optional<QString> &lastSubmissionID() const { return m_lastSubmissionID; }
    // The archive the last run submitted (set with lastSubmissionID).
    const std::optional<QString> &submittedPath() const { return m_submittedPath; }
    const std::optional<QString> &status() const { return m_status; }

    CredentialsStore &credentialsStore() const;
    ASCCredentials credentials() const;
    bool isXcrunAvailable() const;
    const QString &xcrunPath() const { return m_options.xcrunPath; }

    bool canSubmit() const;
    bool canRunInTerminal() const;
    // Only for a submission the last run saw accepted, and only for the file
    // it submitted, picked again or still picked.
    bool canStaple() const;

    // Adds a line feed when the text has none at its end.
    void appendOutput(const QString &text);

    // The in-app run: a 0600 copy of the key, the notary tool with --wait, the
    // history record, and the key copy removed whatever happens (a copy left by
    // a crash goes at the next start: NotaryKeyCopy::sweep). The run acts for the
    // account it started with: when the credentials are replaced or cleared, the
    // tool and all it started are stopped, the key copy goes at once, and the
    // record and the status say it was stopped (NotaryTool::stoppedStatus).
    QCoro::Task<> submitInApp();
    // Staples the archive and marks the newest record of that submission and file.
    QCoro::Task<> staple(QString archivePath, QString submissionID);
    // The Staple button: the submitted file with its submission, when canStaple().
    QCoro::Task<> stapleLastSubmission();

    // The terminal hand-off. keyCopyPath: where the user saved the key copy;
    // askScriptPath: asks where the script goes (nothing: cancelled).
    void runInTerminal(const QString &keyCopyPath, const std::function<std::optional<QString>()> &askScriptPath);

    // Creates (or replaces) a file with owner-only permissions that hold from
    // its creation on. Returns the error's description, or nothing.
    static std::optional<QString> writePrivateFile(const QString &path, const QByteArray &bytes, bool executable = false);

signals:
    void changed();                              // any field but the output
    void outputAppended(const QString &text);   // text added at the end of output()
    void outputReset();                          // output() replaced (cleared or trimmed)

private:
    void setRunning(bool running);
    void setStatus(std::optional<QString> status);
    bool openInTerminal(const QString &scriptPath) const;

    ObjectStore *m_store;
    Options m_options;
    std::optional<QString> m_pickedPath;
    bool m_running = false;
    QString m_output;
    std::optional<QString> m_lastSubmissionID;
    std::optional<QString> m_submittedPath;
    bool m_lastAccepted = false;   // the last run's submission was accepted (and the run wasn't stopped)
    std::optional<QString> m_status;
};
