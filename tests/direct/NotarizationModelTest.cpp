#include "direct/NotarizationModel.h"

#include "NotaryTranscripts.h"
#include "direct/NotaryKeyCopy.h"
#include "direct/NotaryTool.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "platform/OffThread.h"
#include "store/NotarizationSubmission.h"
#include "store/ObjectStore.h"
#include "support/AwaitSync.h"
#include "support/FakeTool.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"
#include "ui/ShellRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace direct {
void registerWithShell(ShellRegistry &registry);
}

namespace {

// The POSIX permission bits of a file (not of a link's target).
int mode(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QByteArray printed(const QByteArray &text) { return "printf '%s' '" + text + "'\n"; }

const QByteArray pem = "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQg\n-----END PRIVATE KEY-----\n";

ASCCredentials credentials() { return {QStringLiteral("issuer-1"), QStringLiteral(" key-1 "), QString::fromUtf8(pem), {}}; }

// notarytool as it runs: the submission id, then progress while it waits, then
// the final block; stapler's success line. Reports the key file it was given.
// With `gates`, a folder, it goes on after the submission id only once the file
// "1" is there, and after the first progress once "2" is: the test sees each
// part on its own, however busy the machine.
QByteArray xcrunScript(const QByteArray &finalStatus, int exitCode = 0, const QString &gates = {}) {
    using namespace NotaryTranscripts;
    const auto pause = [&](const char *gate) -> QByteArray {
        if (gates.isEmpty()) return "sleep 0.3\n";
        const QByteArray file = "'" + QDir(gates).filePath(QString::fromLatin1(gate)).toUtf8() + "'";
        return "i=0; while [ ! -e " + file + " ] && [ $i -lt 12000 ]; do sleep 0.01; i=$((i+1)); done\n";
    };
    return "if [ \"$1\" = notarytool ]; then\n"
           "echo \"keymode: $(stat -c %a \"$5\") keybytes: $(wc -c < \"$5\")\"\n" +
           printed(submitHead) + pause("1") + printed(uploaded) + "echo 'a warning on stderr' >&2\n" +
           printed(progress) + pause("2") + printed(progress) + printed(finalBlock(finalStatus)) +
           "exit " + QByteArray::number(exitCode) + "\nfi\n" + printed(stapled) + "exit 0\n";
}

// Complete credentials in a keyring service of the test's own.
struct SavedCredentials {
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    CredentialsStore store{defaults, service};

    SavedCredentials() { store.setCredentials(credentials()); }
    ~SavedCredentials() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount)));
    }
};

struct Fixture {
    TempFolder folder;
    TempFolder temporary;
    ObjectStore store;
    FakeTool xcrun{QStringLiteral("xcrun")};
    SavedCredentials saved;
    QString archive;

    Fixture() {
        EXPECT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))));
        archive = folder.path(QStringLiteral("My App.zip"));
        QFile file(archive);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234, 'z'));
    }
    NotarizationModel::Options options(QList<NotarizationModel::TerminalCommand> terminals = {}) {
        return {xcrun.path(), temporary.path(), &saved.store, terminals};
    }
    QList<NotarizationSubmission> history() {
        return store.fetch(Query<NotarizationSubmission>().orderBy(&NotarizationSubmission::submittedAt, SortOrder::Descending));
    }
    QStringList leftoverKeys() { return QDir(temporary.path()).entryList(QDir::Files | QDir::Hidden); }
};

}

TEST(NotarizationModel, RunsNotarytoolStreamingItsOutputAndRecordsTheVerdict) {
    Fixture f;
    const QString gates = f.folder.path(QStringLiteral("gates"));
    ASSERT_TRUE(QDir().mkpath(gates));
    f.xcrun.setBehaviour({.extraScript = xcrunScript("Accepted", 0, gates)});
    NotarizationModel model(&f.store, f.options());
    model.setPickedPath(f.archive);
    ASSERT_TRUE(model.canSubmit());

    // The first chunk shows while the tool is still waiting for its verdict; the tool
    // goes on only once the screen has shown what it printed so far.
    bool sawEarlyChunk = false;
    int chunks = 0;
    const auto letThrough = [&](const char *gate) {
        QFile file(QDir(gates).filePath(QString::fromLatin1(gate)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    };
    QObject::connect(&model, &NotarizationModel::outputAppended, &model, [&](const QString &text) {
        ++chunks;
        if (text.contains(QStringLiteral("Submission ID received"))) {
            sawEarlyChunk = model.isRunning() && !model.output().contains(QStringLiteral("Processing complete"));
            letThrough("1");
        }
        if (text.contains(QStringLiteral("In Progress"))) letThrough("2");
    });
    awaitSync(model.submitInApp());
    EXPECT_TRUE(sawEarlyChunk);
    EXPECT_GE(chunks, 3);

    const QString output = model.output();
    EXPECT_TRUE(output.startsWith(QStringLiteral("$ xcrun notarytool submit \"My App.zip\" --wait\n")));
    EXPECT_TRUE(output.contains(QStringLiteral("keymode: 600 keybytes: %1").arg(pem.size()))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("a warning on stderr")));
    // A chunk that ends mid-line is followed by a line break in the pane.
    EXPECT_TRUE(output.contains(QStringLiteral("Current status: In Progress....\n")));
    EXPECT_EQ(model.status(), QStringLiteral("notarytool exited with code 0 · status: Accepted"));
    EXPECT_EQ(model.lastSubmissionID(), QStringLiteral("2efe2717-52ef-43a5-96dc-0797e4ca1041"));
    EXPECT_FALSE(model.isRunning());
    EXPECT_TRUE(model.canStaple());

    const auto runs = f.xcrun.invocations();
    ASSERT_EQ(runs.size(), 1);
    ASSERT_EQ(runs[0].size(), 10);
    const QString keyPath = runs[0][4];
    EXPECT_EQ(runs[0], NotaryTool::submitArguments(f.archive, keyPath, QStringLiteral(" key-1 "), QStringLiteral("issuer-1")));
    EXPECT_TRUE(QFileInfo(keyPath).fileName().contains(QRegularExpression(QStringLiteral("^kelvanter-key-[0-9A-F-]{36}\\.p8$"))));
    EXPECT_FALSE(QFile::exists(keyPath));
    EXPECT_TRUE(f.leftoverKeys().isEmpty());

    const auto history = f.history();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].status, QStringLiteral("Accepted"));
    EXPECT_EQ(history[0].submissionID, QStringLiteral("2efe2717-52ef-43a5-96dc-0797e4ca1041"));
    EXPECT_EQ(history[0].fileName, QStringLiteral("My App.zip"));
    EXPECT_EQ(history[0].filePath, f.archive);
    EXPECT_EQ(history[0].fileSize, 1234);
    EXPECT_TRUE(history[0].finishedAt.has_value());
    // The log keeps the bytes as the tool wrote them, without the pane's added line breaks.
    EXPECT_TRUE(history[0].log.contains(QStringLiteral("Current status: In Progress....Current status: In Progress....")));
    EXPECT_FALSE(history[0].log.contains(QStringLiteral("$ xcrun")));
}

TEST(NotarizationModel, DecidesByTheStatusLineNotTheExitCode) {
    const struct {
        const char *status;
        int exit;
        const char *line;
    } cases[] = {
        {"Invalid", 1, "notarytool exited with code 1 · status: Invalid"},
        {"Rejected", 0, "notarytool exited with code 0 · status: Rejected"},
        {"Accepted", 2, "notarytool exited with code 2 · status: Accepted"},
    };
    for (const auto &each : cases) {
        Fixture f;
        f.xcrun.setBehaviour({.extraScript = xcrunScript(each.status, each.exit)});
        NotarizationModel model(&f.store, f.options());
        model.setPickedPath(f.archive);
        awaitSync(model.submitInApp());
        EXPECT_EQ(model.status(), QString::fromUtf8(each.line));
        EXPECT_EQ(f.history().value(0).status, QString::fromLatin1(each.status));
        EXPECT_TRUE(f.leftoverKeys().isEmpty());
        // Only an accepted submission has a ticket to staple.
        EXPECT_TRUE(model.lastSubmissionID().has_value());
        EXPECT_EQ(model.canStaple(), QByteArray(each.status) == "Accepted");
    }
}

TEST(NotarizationModel, ALaunchFailureIsReportedOnceAndStillRemovesTheKey) {
    Fixture f;
    auto options = f.options();
    options.xcrunPath = f.folder.path(QStringLiteral("no-such-xcrun"));
    NotarizationModel model(&f.store, options);
    model.setPickedPath(f.archive);
    EXPECT_FALSE(model.isXcrunAvailable());
    EXPECT_FALSE(model.canSubmit());
    awaitSync(model.submitInApp());
    EXPECT_EQ(model.output().count(QStringLiteral("Process launch failed: ")), 1);
    EXPECT_EQ(model.status(), QStringLiteral("notarytool exited with code -1 · status: Unknown"));
    EXPECT_FALSE(model.lastSubmissionID().has_value());
    EXPECT_FALSE(model.canStaple());
    EXPECT_TRUE(f.leftoverKeys().isEmpty());
    ASSERT_EQ(f.history().size(), 1);
    EXPECT_EQ(f.history()[0].status, QStringLiteral("Unknown"));

    // The stapler that can't start either: the same line once more, exit -1, nothing marked.
    awaitSync(model.staple(f.archive, QStringLiteral("ANY")));
    EXPECT_EQ(model.output().count(QStringLiteral("Process launch failed: ")), 2);
    EXPECT_EQ(model.output().count(QStringLiteral("run it in a terminal on a computer with Xcode instead.")), 2);
    EXPECT_EQ(model.status(), QStringLiteral("Stapler failed (exit -1)."));
}

TEST(NotarizationModel, AKeyThatCantBeWrittenStopsTheRunBeforeAnyRecord) {
    Fixture f;
    auto options = f.options();
    options.temporaryFolder = f.folder.path(QStringLiteral("missing/folder"));
    NotarizationModel model(&f.store, options);
    model.setPickedPath(f.archive);
    awaitSync(model.submitInApp());
    EXPECT_TRUE(model.output().startsWith(QStringLiteral("Couldn't write temp key: ")));
    EXPECT_FALSE(model.status().has_value());
    EXPECT_FALSE(model.isRunning());
    EXPECT_TRUE(f.history().isEmpty());
    EXPECT_TRUE(f.xcrun.invocations().isEmpty());
}

TEST(NotarizationModel, StaplingMarksOnlyTheNewestRecordWithThatId) {
    Fixture f;
    f.xcrun.setBehaviour({.extraScript = xcrunScript("Accepted")});
    auto older = NotarizationSubmission::create(QStringLiteral("My App.zip"), f.archive);
    older.submissionID = QStringLiteral("SAME");
    older.submittedAt = QDateTime::currentDateTimeUtc().addDays(-2);
    auto newer = older;
    newer.submittedAt = QDateTime::currentDateTimeUtc().addDays(-1);
    // The newest record with that id is another file's: it is not the one stapled.
    auto otherFile = NotarizationSubmission::create(QStringLiteral("old.zip"), QStringLiteral("/old.zip"));
    otherFile.submissionID = QStringLiteral("SAME");
    ASSERT_FALSE(f.store.insert(older));
    ASSERT_FALSE(f.store.insert(newer));
    ASSERT_FALSE(f.store.insert(otherFile));

    NotarizationModel model(&f.store, f.options());
    awaitSync(model.staple(f.archive, QStringLiteral("SAME")));
    EXPECT_EQ(model.status(), QStringLiteral("Stapled ticket onto My App.zip."));
    EXPECT_TRUE(model.output().startsWith(QStringLiteral("\n$ xcrun stapler staple \"My App.zip\"\n")));
    EXPECT_TRUE(model.output().contains(QStringLiteral("The staple and validate action worked!")));
    EXPECT_EQ(f.xcrun.invocations().value(0), NotaryTool::stapleArguments(f.archive));
    EXPECT_TRUE(f.store.fetch<NotarizationSubmission>(newer.id)->stapled);
    EXPECT_FALSE(f.store.fetch<NotarizationSubmission>(older.id)->stapled);
    EXPECT_FALSE(f.store.fetch<NotarizationSubmission>(otherFile.id)->stapled);

    // No matching record: the stapler still runs and nothing is marked.
    awaitSync(model.staple(f.archive, QStringLiteral("GONE")));
    EXPECT_EQ(model.status(), QStringLiteral("Stapled ticket onto My App.zip."));

    f.xcrun.setBehaviour({.stderrText = "Could not validate ticket\n", .exitCode = 65});
    awaitSync(model.staple(f.archive, QStringLiteral("SAME")));
    EXPECT_EQ(model.status(), QStringLiteral("Stapler failed (exit 65)."));
}

TEST(NotarizationModel, TerminalHandOffWritesPrivateFilesAndSaysOpenedOnlyWhenATerminalStarted) {
    Fixture f;
    FakeTool terminal(QStringLiteral("terminal"));
    const QString keyCopy = f.folder.path(QStringLiteral("kelvanter-asc-key.p8"));
    const QString script = f.folder.path(QStringLiteral("kelvanter-notarize.command"));
    {
        NotarizationModel model(&f.store, f.options({{QStringLiteral("/no/such/terminal"), {}},
                                                      {terminal.path(), {QStringLiteral("-e")}}}));
        model.setPickedPath(f.archive);
        model.runInTerminal(keyCopy, [&] { return std::optional(script); });
        EXPECT_EQ(model.status(), QStringLiteral("Opened in Terminal — kelvanter-notarize.command"));
        EXPECT_TRUE(model.output().isEmpty());
    }
    EXPECT_EQ(mode(keyCopy), 0600);
    EXPECT_EQ(mode(script), 0700);
    QFile keyFile(keyCopy);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keyFile.readAll(), pem);
    QFile scriptFile(script);
    ASSERT_TRUE(scriptFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(scriptFile.readAll().contains("PRIVATE KEY"));
    QTRY_COMPARE_WITH_TIMEOUT(terminal.invocations().size(), 1, patientMs);
    const QStringList started = terminal.invocations()[0];
    ASSERT_GE(started.size(), 2);
    EXPECT_EQ(started.first(), QStringLiteral("-e"));
    EXPECT_EQ(started.last(), script);
    // What the terminal runs: the script, whose window then waits for Return,
    // also after notarytool failed and set -e ended the script early. Either
    // way the script removes the key copy as it ends.
    for (const int notarytoolExit : {0, 3}) {
        if (notarytoolExit != 0) {
            ASSERT_FALSE(NotarizationModel::writePrivateFile(keyCopy, pem));
        }
        ASSERT_TRUE(QFile::exists(keyCopy));
        f.xcrun.setBehaviour({.stdoutText = "  status: Invalid\n", .exitCode = notarytoolExit});
        QProcess command;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"),
                           QFileInfo(f.xcrun.path()).absolutePath() + u':' + environment.value(QStringLiteral("PATH")));
        command.setProcessEnvironment(environment);
        command.setStandardInputFile(QProcess::nullDevice());
        command.start(started[1], started.mid(2));
        ASSERT_TRUE(command.waitForFinished(patientMs));
        const QString printed = QString::fromUtf8(command.readAllStandardOutput() + command.readAllStandardError());
        EXPECT_EQ(command.exitCode(), notarytoolExit) << printed.toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("Press Return to close this window."))) << printed.toStdString();
        EXPECT_EQ(printed.contains(QStringLiteral("=== Stapling ===")), notarytoolExit == 0);
        EXPECT_TRUE(printed.contains(QStringLiteral("Removed the temporary key file ") + keyCopy)) << printed.toStdString();
        EXPECT_FALSE(QFile::exists(keyCopy)) << notarytoolExit;
    }
    ASSERT_EQ(f.history().size(), 1);
    EXPECT_EQ(f.history()[0].status, QStringLiteral("In Progress"));
    EXPECT_EQ(f.history()[0].notes, QStringLiteral("Run via Terminal — paste submission ID below when known"));
    EXPECT_TRUE(f.history()[0].submissionID.isEmpty());

    // No terminal at all: no "Opened", no record; the files stay for the user,
    // and the status says where the key copy lies.
    NotarizationModel lonely(&f.store, f.options({{QStringLiteral("/no/such/terminal"), {}}}));
    lonely.setPickedPath(f.archive);
    lonely.runInTerminal(keyCopy, [&] { return std::optional(script); });
    EXPECT_EQ(lonely.status(), QStringLiteral("Couldn't open a terminal. Run %1 yourself; it removes the key copy %2 when it "
                                              "ends. If you don't run it, delete that file.")
                                   .arg(script, keyCopy));
    EXPECT_TRUE(QFile::exists(keyCopy));
    EXPECT_EQ(f.history().size(), 1);

    // The script panel cancelled: the key copy nothing will read is removed.
    const QString secondKey = f.folder.path(QStringLiteral("second.p8"));
    lonely.runInTerminal(secondKey, [] { return std::optional<QString>(); });
    EXPECT_FALSE(QFile::exists(secondKey));
    EXPECT_EQ(f.history().size(), 1);
}

TEST(NotarizationModel, PrivateFilesReplaceAnExistingFileOrLinkWithoutTouchingItsTarget) {
    TempFolder folder;
    const QString target = folder.path(QStringLiteral("target"));
    QFile targetFile(target);
    ASSERT_TRUE(targetFile.open(QIODevice::WriteOnly));
    targetFile.write("keep");
    targetFile.close();
    targetFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const QString link = folder.path(QStringLiteral("link.p8"));
    ASSERT_TRUE(QFile::link(target, link));

    EXPECT_FALSE(NotarizationModel::writePrivateFile(link, "secret"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(mode(link), 0600);
    EXPECT_EQ(mode(target), 0604);
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "keep");
    EXPECT_TRUE(NotarizationModel::writePrivateFile(folder.path(QStringLiteral("no/such/dir/x")), "secret").has_value());
}

TEST(NotarizationModel, ThePaneKeepsItsNewestLinesUnderTheCap) {
    Fixture f;
    // A tool that floods its output: the pane keeps its last lines, the run still ends.
    f.xcrun.setBehaviour({.extraScript = "if [ \"$1\" = notarytool ]; then head -c 3000000 /dev/zero | tr '\\0' 'x' | fold -w 100; "
                                         "printf 'Processing complete\\n  id: X1\\n  status: Accepted\\n'; exit 0; fi"});
    NotarizationModel model(&f.store, f.options());
    model.setPickedPath(f.archive);
    awaitSync(model.submitInApp());
    EXPECT_LE(model.output().size(), NotarizationModel::maxOutputLength);
    EXPECT_TRUE(model.output().endsWith(QStringLiteral("  status: Accepted\n")));
    EXPECT_EQ(model.status(), QStringLiteral("notarytool exited with code 0 · status: Accepted"));
    EXPECT_EQ(f.history().value(0).submissionID, QStringLiteral("X1"));
}

TEST(NotarizationModel, ARunFinishesItsRecordAndRemovesTheKeyAfterTheScreenClosed) {
    Fixture f;
    f.xcrun.setBehaviour({.extraScript = xcrunScript("Invalid", 1)});
    {
        NotarizationModel model(&f.store, f.options());
        model.setPickedPath(f.archive);
        model.submitInApp();   // runs on while the screen goes
        ASSERT_EQ(f.history().size(), 1);
        EXPECT_EQ(f.history()[0].status, QStringLiteral("In Progress"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.history().value(0).status, QStringLiteral("Invalid"), patientMs);
    EXPECT_EQ(f.history()[0].submissionID, QStringLiteral("2efe2717-52ef-43a5-96dc-0797e4ca1041"));
    EXPECT_TRUE(f.leftoverKeys().isEmpty());
}

TEST(NotarizationModel, QuittingDuringARunRemovesTheKey) {
    Fixture f;
    f.xcrun.setBehaviour({.sleepSeconds = 2});
    NotarizationModel model(&f.store, f.options());
    model.setPickedPath(f.archive);
    auto run = model.submitInApp();
    ASSERT_TRUE(model.isRunning());
    ASSERT_EQ(f.leftoverKeys().size(), 1);
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_TRUE(f.leftoverKeys().isEmpty());
    awaitSync(std::move(run));
}

// A run acts for the account it started with. The tool has printed its
// submission id and waits on a child that ignores SIGTERM when the credentials
// are replaced or cleared: the tool and its child end, the key copy goes at
// once, and the record, the pane and the status say the run was stopped.
TEST(NotarizationModel, ARunStopsWhenItsAccountIsReplacedOrCleared) {
    const struct {
        const char *change;
        ASCCredentials next;
    } cases[] = {
        {"replaced", {QStringLiteral("issuer-2"), QStringLiteral("key-2"), QString::fromUtf8(pem), {}}},
        {"cleared", {}},
    };
    const auto readPid = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.change);
        Fixture f;
        const QString toolPid = f.folder.path(QStringLiteral("tool.pid"));
        const QString childPid = f.folder.path(QStringLiteral("child.pid"));
        f.xcrun.setBehaviour({.extraScript = "echo $$ > '" + toolPid.toUtf8() + "'\n" + printed(NotaryTranscripts::submitHead) +
                                             "sh -c 'trap \"\" TERM; echo $$ > \"$0\"; while :; do sleep 1; done' '" +
                                             childPid.toUtf8() + "'\n"});
        NotarizationModel model(&f.store, f.options());
        model.setPickedPath(f.archive);
        auto run = model.submitInApp();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.output().contains(QStringLiteral("id: 2efe2717")) && readPid(toolPid) > 0 &&
                                                 readPid(childPid) > 0; },
                                    patientMs));
        ASSERT_EQ(f.leftoverKeys().size(), 1);
        const qint64 tool = readPid(toolPid);
        const qint64 child = readPid(childPid);

        f.saved.store.setCredentials(each.next);
        EXPECT_TRUE(f.leftoverKeys().isEmpty()) << "the key copy outlived its account";
        awaitSync(std::move(run));

        EXPECT_TRUE(isProcessGone(tool));
        EXPECT_TRUE(QTest::qWaitFor([&] { return isProcessGone(child); }, patientMs)) << "the tool's own child runs on";
        if (!isProcessGone(child)) ::kill(pid_t(child), SIGKILL);
        const QString stopped = QStringLiteral("notarytool was stopped: the App Store Connect credentials were replaced or removed.");
        EXPECT_TRUE(model.output().endsWith(stopped + u'\n')) << model.output().toStdString();
        EXPECT_EQ(model.status(), stopped);
        EXPECT_FALSE(model.isRunning());
        EXPECT_FALSE(model.canStaple());   // a submission id, but no accepted submission
        const auto history = f.history();
        ASSERT_EQ(history.size(), 1);
        EXPECT_EQ(history[0].status, QStringLiteral("Stopped"));
        EXPECT_EQ(history[0].submissionID, QStringLiteral("2efe2717-52ef-43a5-96dc-0797e4ca1041"));
        EXPECT_TRUE(history[0].finishedAt.has_value());
    }
}

// The vendor number names no account and notarization doesn't read it: a run
// goes on to its verdict when only the vendor number changes, key copy and all.
TEST(NotarizationModel, ARunGoesOnWhenOnlyTheVendorNumberChanges) {
    Fixture f;
    TempFolder gates;
    f.xcrun.setBehaviour({.extraScript = xcrunScript("Accepted", 0, gates.path())});
    NotarizationModel model(&f.store, f.options());
    model.setPickedPath(f.archive);
    auto run = model.submitInApp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.output().contains(QStringLiteral("id: 2efe2717")); }, patientMs));

    ASCCredentials changed = f.saved.store.credentials();
    changed.vendorNumber = QStringLiteral("86000099");
    f.saved.store.setCredentials(changed);
    EXPECT_EQ(f.leftoverKeys().size(), 1) << "the key copy went with a change of the vendor number";
    for (const char *gate : {"1", "2"}) {
        QFile file(gates.path(QString::fromLatin1(gate)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    awaitSync(std::move(run));

    EXPECT_FALSE(model.output().contains(QStringLiteral("notarytool was stopped"))) << model.output().toStdString();
    EXPECT_EQ(model.status(), QStringLiteral("notarytool exited with code 0 · status: Accepted"));
    EXPECT_TRUE(model.canStaple());
    EXPECT_EQ(f.history().value(0).status, QStringLiteral("Accepted"));
    EXPECT_TRUE(f.leftoverKeys().isEmpty());
}

TEST(NotarizationModel, StaplingStaysWithTheFileThatWasSubmitted) {
    Fixture f;
    f.xcrun.setBehaviour({.extraScript = xcrunScript("Accepted")});
    const QString other = f.folder.path(QStringLiteral("Other.dmg"));
    QFile otherFile(other);
    ASSERT_TRUE(otherFile.open(QIODevice::WriteOnly));
    otherFile.close();
    NotarizationModel model(&f.store, f.options());
    model.setPickedPath(f.archive);
    awaitSync(model.submitInApp());
    ASSERT_TRUE(model.canStaple());
    EXPECT_EQ(model.submittedPath(), f.archive);

    // Another file picked: its ticket isn't that submission's, so no staple.
    model.setPickedPath(other);
    EXPECT_FALSE(model.canStaple());
    awaitSync(model.stapleLastSubmission());
    EXPECT_EQ(f.xcrun.invocations().size(), 1);   // the submission only
    EXPECT_FALSE(f.history().value(0).stapled);

    // The submitted file picked again: it staples that file and marks its record.
    model.setPickedPath(f.archive);
    ASSERT_TRUE(model.canStaple());
    awaitSync(model.stapleLastSubmission());
    EXPECT_EQ(f.xcrun.invocations().last(), NotaryTool::stapleArguments(f.archive));
    EXPECT_EQ(model.status(), QStringLiteral("Stapled ticket onto My App.zip."));
    EXPECT_TRUE(f.history().value(0).stapled);

    // A run of the other file that finds no id offers no staple for either file.
    f.xcrun.setBehaviour({.stdoutText = "Error: HTTP status code: 401.\n", .exitCode = 1});
    model.setPickedPath(other);
    awaitSync(model.submitInApp());
    EXPECT_FALSE(model.canStaple());
    model.setPickedPath(f.archive);
    EXPECT_FALSE(model.canStaple());
}

// The app killed (kill -9) during a run, as a child process of this test: the
// notary tool it started ends with it, the key copy it couldn't remove is
// left, and the next start sweeps it away.
TEST(NotarizationModel, AfterTheAppIsKilledTheToolAndWhatItStartedEndAndTheNextStartRemovesTheKey) {
    Fixture f;
    const QString toolPid = f.folder.path(QStringLiteral("tool.pid"));
    const QString childPid = f.folder.path(QStringLiteral("child.pid"));
    // The tool starts a child of its own without exec, and that child ignores SIGTERM.
    f.xcrun.setBehaviour({.extraScript = "echo $$ > '" + toolPid.toUtf8() + "'\n"
                                         "sh -c 'trap \"\" TERM; echo $$ > \"$0\"; while :; do sleep 1; done' '" +
                                         childPid.toUtf8() + "'\n"});
    // Another instance of the app, running, with a key copy of its own.
    auto created = NotaryKeyCopy::create(f.temporary.path(), pem);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<NotaryKeyCopy>>(created));
    const QString otherInstancesKey = std::get<std::unique_ptr<NotaryKeyCopy>>(created)->path();

    const auto startApp = [&](const char *test, QProcess &app) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), f.temporary.path());
        environment.insert(QStringLiteral("TOLVAREN_NOTARY_XCRUN"), f.xcrun.path());
        environment.insert(QStringLiteral("TOLVAREN_NOTARY_ARCHIVE"), f.archive);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=NotarizationApp.") + QLatin1String(test)});
    };
    const auto readPid = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    };
    const auto ourKeys = [&] {
        QStringList keys = f.leftoverKeys();
        keys.removeAll(QFileInfo(otherInstancesKey).fileName());
        return keys;
    };

    QProcess app;
    startApp("DISABLED_RunsASubmission", app);
    ASSERT_TRUE(QTest::qWaitFor([&] { return readPid(toolPid) > 0 && readPid(childPid) > 0 && ourKeys().size() == 1; }, 120'000))
        << app.readAll().toStdString();
    const qint64 tool = readPid(toolPid);
    const qint64 child = readPid(childPid);
    ASSERT_EQ(::kill(pid_t(app.processId()), SIGKILL), 0);
    ASSERT_TRUE(app.waitForFinished(60'000));
    EXPECT_EQ(app.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(ourKeys().size(), 1);   // the crash left it
    EXPECT_TRUE(QTest::qWaitFor([&] { return isProcessGone(tool); }, 120'000)) << "the notary tool runs on";
    EXPECT_TRUE(QTest::qWaitFor([&] { return isProcessGone(child); }, 120'000)) << "the tool's own child runs on";
    if (!isProcessGone(child)) ::kill(pid_t(child), SIGKILL);

    QProcess nextStart;
    startApp("DISABLED_Starts", nextStart);
    ASSERT_TRUE(nextStart.waitForFinished(120'000));
    EXPECT_EQ(nextStart.exitCode(), 0) << nextStart.readAll().toStdString();
    EXPECT_TRUE(ourKeys().isEmpty());
    EXPECT_TRUE(QFile::exists(otherInstancesKey));   // its app still runs
}

// The two lives of the app that the test above runs as child processes.
TEST(NotarizationApp, DISABLED_RunsASubmission) {
    const QString xcrun = qEnvironmentVariable("TOLVAREN_NOTARY_XCRUN");
    if (xcrun.isEmpty()) GTEST_SKIP() << "run by AfterTheAppIsKilledTheToolAndWhatItStartedEndAndTheNextStartRemovesTheKey";
    SavedCredentials saved;   // this life is killed: the test keyring keeps its item
    NotarizationModel model(nullptr, {xcrun, QDir::tempPath(), &saved.store, {}});
    model.setPickedPath(qEnvironmentVariable("TOLVAREN_NOTARY_ARCHIVE"));
    auto run = model.submitInApp();
    QEventLoop untilKilled;
    untilKilled.exec();
}

TEST(NotarizationApp, DISABLED_Starts) {
    if (qEnvironmentVariable("TOLVAREN_NOTARY_XCRUN").isEmpty()) GTEST_SKIP() << "run by AfterTheAppIsKilledTheToolAndWhatItStartedEndAndTheNextStartRemovesTheKey";
    ShellRegistry registry;
    direct::registerWithShell(registry);
    EXPECT_TRUE(registry.hasScreen(SidebarItem::notarization));
    for (const auto &work : registry.afterFirstPaint) work();   // as the app does once its window has painted
    OffThread::pool()->waitForDone();   // the sweep runs on a worker
}
