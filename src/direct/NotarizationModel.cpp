#include "direct/NotarizationModel.h"

#include "direct/NotaryKeyCopy.h"
#include "direct/NotaryTool.h"
#include "direct/StreamingProcess.h"
#include "store/NotarizationSubmission.h"
#include "store/ObjectStore.h"
#include "ui/CredentialsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString lastPathComponent(const QString &path) { return QFileInfo(path).fileName(); }

// The pane's line for a tool that couldn't be started, the same for every tool.
QString launchFailedLine(const QString &reason) {
    return QStringLiteral("Process launch failed: %1. Copy the command above and run it in a terminal on a computer "
                          "with Xcode instead.")
        .arg(reason);
}

// The pane's line, the status and the record's status of a run stopped because its account went.
const QString stoppedForAccountText =
    QStringLiteral("notarytool was stopped: the App Store Connect credentials were replaced or removed.");

// Removes a file and ignores every error.
void removeTemporaryFile(const QString &path) { QFile::remove(path); }

}

QList<NotarizationModel::TerminalCommand> NotarizationModel::defaultTerminals() {
    const QStringList e{QStringLiteral("-e")};
    return {
        {QStringLiteral("x-terminal-emulator"), e},
        {QStringLiteral("gnome-terminal"), {QStringLiteral("--")}},
        {QStringLiteral("konsole"), e},
        {QStringLiteral("xfce4-terminal"), {QStringLiteral("-x")}},
        {QStringLiteral("xterm"), e},
    };
}

NotarizationModel::NotarizationModel(ObjectStore *store, Options options, QObject *parent)
    : QObject(parent), m_store(store), m_options(std::move(options)) {
    if (m_options.temporaryFolder.isEmpty()) m_options.temporaryFolder = QDir::tempPath();
}

CredentialsStore &NotarizationModel::credentialsStore() const {
    return m_options.credentials ? *m_options.credentials : CredentialsStore::shared();
}

ASCCredentials NotarizationModel::credentials() const { return credentialsStore().credentials(); }

bool NotarizationModel::isXcrunAvailable() const {
    const QFileInfo tool(m_options.xcrunPath);
    return tool.isFile() && tool.isExecutable();
}

void NotarizationModel::setPickedPath(const QString &path) {
    if (m_pickedPath == path) return;
    m_pickedPath = path;
    emit changed();
}

bool NotarizationModel::canSubmit() const {
    return m_pickedPath && !m_running && credentials().isComplete() && isXcrunAvailable();
}

bool NotarizationModel::canRunInTerminal() const { return m_pickedPath && credentials().isComplete(); }

bool NotarizationModel::canStaple() const {
    // A ticket exists only for an accepted submission, and it belongs to the file that was submitted:
    // another pick hides the staple until that file is picked again.
    return m_lastSubmissionID && m_lastAccepted && m_pickedPath && m_pickedPath == m_submittedPath && !m_running && isXcrunAvailable();
}

void NotarizationModel::setRunning(bool running) {
    if (m_running == running) return;
    m_running = running;
    emit changed();
}

void NotarizationModel::setStatus(std::optional<QString> status) {
    if (m_status == status) return;
    m_status = std::move(status);
    emit changed();
}

void NotarizationModel::appendOutput(const QString &text) {
    QString piece = text;
    if (!piece.endsWith(u'\n')) piece += u'\n';
    m_output += piece;
    if (m_output.size() > maxOutputLength) {
        // Down to three quarters, so a flood of output replaces the pane now and then, not per chunk.
        qsizetype cut = m_output.size() - maxOutputLength * 3 / 4;
        const qsizetype lineEnd = m_output.indexOf(u'\n', cut);
        cut = lineEnd < 0 ? cut : lineEnd + 1;
        m_output.remove(0, cut);
        emit outputReset();
        return;
    }
    emit outputAppended(piece);
}

std::optional<QString> NotarizationModel::writePrivateFile(const QString &path, const QByteArray &bytes, bool executable) {
    // A file that is already there is replaced by a new one, so the permissions
    // below hold from the first byte written (never an old file's, never a link's target).
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) {
        QFile old(path);
        if (!old.remove()) return old.errorString();
    }
    QFile file(path);
    auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable) permissions |= QFileDevice::ExeOwner;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions)) return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.close();
        file.remove();
        return error;
    }
    // Created with these permissions already; set them again in case the umask took some.
    if (!file.setPermissions(permissions)) {
        const QString error = file.errorString();
        file.close();
        file.remove();
        return error;
    }
    file.close();
    return std::nullopt;
}

QCoro::Task<> NotarizationModel::submitInApp() {
    if (!m_pickedPath || m_running) co_return;
    const QString archive = *m_pickedPath;
    const ASCCredentials creds = credentials();
    QPointer<NotarizationModel> self(this);
    // The record is completed even when the screen has closed meanwhile.
    QPointer<ObjectStore> store(m_store);

    m_output.clear();
    emit outputReset();
    m_lastSubmissionID.reset();
    m_submittedPath.reset();
    m_lastAccepted = false;
    m_status.reset();
    m_running = true;
    emit changed();

    auto created = NotaryKeyCopy::create(m_options.temporaryFolder, creds.privateKeyPEM.toUtf8());
    if (const auto *error = std::get_if<QString>(&created)) {
        appendOutput(QStringLiteral("Couldn't write temp key: ") + *error);
        setRunning(false);
        co_return;
    }
    const std::shared_ptr<NotaryKeyCopy> keyCopy = std::move(std::get<std::unique_ptr<NotaryKeyCopy>>(created));
    const QString keyPath = keyCopy->path();
    // Quitting while the tool runs never ends this run: the key goes with the app.
    // (A crash leaves it to the sweep at the next start, and the tool ends with the app.)
    const QMetaObject::Connection removeOnQuit =
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         QCoreApplication::instance(), [keyCopy] { keyCopy->remove(); });

    auto record = NotarizationSubmission::create(lastPathComponent(archive), archive);
    record.status = QStringLiteral("In Progress");
    if (const QFileInfo info(archive); info.exists() && info.isFile()) record.fileSize = info.size();
    const bool recorded = store && !store->insert(record);

    appendOutput(QStringLiteral("$ xcrun notarytool submit \"%1\" --wait").arg(lastPathComponent(archive)));
    // Named locals, not temporaries, go into co_await: g++ 12 destroys
    // temporaries of a co_await expression twice.
    const std::function<void(const QString &)> show = [self](const QString &chunk) {
        if (self) self->appendOutput(chunk);
    };
    // The run acts for the account it started with: when that account's lease
    // is revoked (the credentials replaced or cleared) the tool stops and the key goes at once.
    const StreamingProcess::Stop stop;
    const AccountLease lease = creds.lease;
    const QMetaObject::Connection stopOnChange =
        QObject::connect(&credentialsStore(), &KeyringCredentialsStore::credentialsChanged, &credentialsStore(),
                         [stop, lease, keyCopy] {
                             if (!lease.isRevoked()) return;
                             keyCopy->remove();
                             stop.stop();
                         });
    const QStringList arguments = NotaryTool::submitArguments(archive, keyPath, creds.keyID, creds.issuerID);
    const auto outcome = co_await StreamingProcess::run(m_options.xcrunPath, arguments, show, stop);
    keyCopy->remove();
    QObject::disconnect(removeOnQuit);
    QObject::disconnect(stopOnChange);
    const bool stopped = stop.isStopped();

    const auto submissionID = NotaryTool::parseSubmissionID(outcome.output);
    const QString parsedStatus = NotaryTool::parseStatus(outcome.output);
    if (recorded && store) {
        if (auto current = store->fetch<NotarizationSubmission>(record.id)) {
            current->log = outcome.output;
            if (submissionID) current->submissionID = *submissionID;
            current->status = stopped ? NotaryTool::stoppedStatus : parsedStatus;
            current->finishedAt = QDateTime::currentDateTimeUtc();   // the real time the tool ended
            store->save(*current);
        }
    }
    if (!self) co_return;
    if (!outcome.launched) appendOutput(launchFailedLine(outcome.launchError));
    if (stopped) appendOutput(stoppedForAccountText);
    m_lastSubmissionID = submissionID;
    m_submittedPath = archive;
    m_lastAccepted = !stopped && NotaryTool::statusTone(parsedStatus) == NotaryTool::StatusTone::accepted;
    m_status = stopped ? stoppedForAccountText
                       : QStringLiteral("notarytool exited with code %1 · status: %2").arg(outcome.exitStatus).arg(parsedStatus);
    m_running = false;
    emit changed();
}

QCoro::Task<> NotarizationModel::staple(QString archivePath, QString submissionID) {
    QPointer<NotarizationModel> self(this);
    QPointer<ObjectStore> store(m_store);
    appendOutput(QStringLiteral("\n$ xcrun stapler staple \"%1\"").arg(lastPathComponent(archivePath)));
    const std::function<void(const QString &)> show = [self](const QString &chunk) {
        if (self) self->appendOutput(chunk);
    };
    const QStringList arguments = NotaryTool::stapleArguments(archivePath);
    const auto outcome = co_await StreamingProcess::run(m_options.xcrunPath, arguments, show);
    if (outcome.exitStatus == 0 && store) {
        auto matches = store->fetch(Query<NotarizationSubmission>()
                                        .where(&NotarizationSubmission::submissionID, submissionID)
                                        .where(&NotarizationSubmission::filePath, archivePath)
                                        .orderBy(&NotarizationSubmission::submittedAt, SortOrder::Descending)
                                        .limit(1));
        if (!matches.isEmpty() && !matches.first().stapled) {
            matches.first().stapled = true;
            store->save(matches.first());
        }
    }
    if (!self) co_return;
    if (!outcome.launched) appendOutput(launchFailedLine(outcome.launchError));
    if (outcome.exitStatus != 0) {
        setStatus(QStringLiteral("Stapler failed (exit %1).").arg(outcome.exitStatus));
        co_return;
    }
    setStatus(QStringLiteral("Stapled ticket onto %1.").arg(lastPathComponent(archivePath)));
}

QCoro::Task<> NotarizationModel::stapleLastSubmission() {
    if (!canStaple()) co_return;
    auto stapling = staple(*m_submittedPath, *m_lastSubmissionID);
    co_await std::move(stapling);
}

QStringList NotarizationModel::terminalArguments(const TerminalCommand &terminal, const QString &scriptPath) {
    // Terminals close their window when the command ends: the script runs under
    // a shell that waits for Return afterwards, so its verdict stays readable.
    // The path is the shell's $0, never part of the command text.
    static const QString holdOpen = QStringLiteral(
        "\"$0\"; status=$?; echo; printf 'Press Return to close this window. '; read -r _; exit $status");
    return terminal.argumentsBeforeScript + QStringList{QStringLiteral("/bin/bash"), QStringLiteral("-c"), holdOpen, scriptPath};
}

bool NotarizationModel::openInTerminal(const QString &scriptPath) const {
    for (const auto &terminal : m_options.terminals) {
        const QString program = QFileInfo(terminal.program).isAbsolute()
                                    ? terminal.program
                                    : QStandardPaths::findExecutable(terminal.program);
        if (program.isEmpty()) continue;
        if (QProcess::startDetached(program, terminalArguments(terminal, scriptPath))) return true;
    }
    return false;
}

void NotarizationModel::runInTerminal(const QString &keyCopyPath,
                                      const std::function<std::optional<QString>()> &askScriptPath) {
    if (!m_pickedPath) return;
    const QString archive = *m_pickedPath;
    const ASCCredentials creds = credentials();
    if (const auto error = writePrivateFile(keyCopyPath, creds.privateKeyPEM.toUtf8())) {
        setStatus(QStringLiteral("Couldn't save key: ") + *error);
        return;
    }
    const QString script = NotaryTool::terminalScript(archive, keyCopyPath, creds.keyID, creds.issuerID);
    const auto scriptPath = askScriptPath ? askScriptPath() : std::nullopt;
    if (!scriptPath) {
        removeTemporaryFile(keyCopyPath);   // nothing will use it
        return;
    }
    if (const auto error = writePrivateFile(*scriptPath, script.toUtf8(), true)) {
        removeTemporaryFile(keyCopyPath);
        setStatus(QStringLiteral("Couldn't write script: ") + *error);
        return;
    }
    if (!openInTerminal(*scriptPath)) {
        setStatus(QStringLiteral("Couldn't open a terminal. Run %1 yourself; it removes the key copy %2 when it ends. "
                                 "If you don't run it, delete that file.")
                      .arg(*scriptPath, keyCopyPath));
        return;
    }
    setStatus(QStringLiteral("Opened in Terminal — ") + lastPathComponent(*scriptPath));
    if (!m_store) return;
    auto record = NotarizationSubmission::create(lastPathComponent(archive), archive);
    record.status = QStringLiteral("In Progress");
    record.notes = QStringLiteral("Run via Terminal — paste submission ID below when known");
    m_store->insert(record);
}
