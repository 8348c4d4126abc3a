// One running app per profile: the real program, started a second time on the
// same folders, hands a raise request to the first copy and ends; a copy that
// was killed leaves a lock that blocks no one.
#include "app/SingleInstance.h"
#include "app/views/RefusedStartDialog.h"
#include "support/Patience.h"
#include "support/Temp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocalSocket>
#include <QMessageBox>
#include <QScreen>
#include <QLockFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The folders of a profile in a temporary home, and the real program started on them.
struct Profile {
    TempFolder folder;
    QStringList folders{folder.path(QStringLiteral("data/Tolvaren")), folder.path(QStringLiteral("config/Tolvaren"))};

    // The real program; `asUser`: when the test runs as root, as an unprivileged user
    // (to whom ownProfile() gave the folders).
    std::unique_ptr<QProcess> start(bool asUser = false) const {
        auto process = std::make_unique<QProcess>();
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (asUser && geteuid() == 0) {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path(QStringLiteral("runtime")));
            environment.insert(QStringLiteral("HOME"), folder.path());
            process->setProcessEnvironment(environment);
            process->start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(user), QStringLiteral("--regid=%1").arg(user),
                                                       QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                                       QStringLiteral(TOLVAREN_BINARY)});
            return process;
        }
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(TOLVAREN_BINARY), {});
        return process;
    }
    // Makes the profile's folders (and a runtime folder) and, when the test runs as root, gives them to `user`.
    bool ownProfile() const {
        for (const auto &path : folders + QStringList{folder.path(QStringLiteral("runtime"))})
            if (!QDir().mkpath(path)) return false;
        QFile::setPermissions(folder.path(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return geteuid() != 0 ||
               QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(user), folder.path()}) == 0;
    }
    static constexpr int user = 65534;
    QString storePath() const { return folders.first() + QStringLiteral("/Tolvaren.sqlite"); }
    // A copy of the program holds these folders and answers a launch on them.
    static bool answers(const QStringList &folders) {
        const bool listening = QTest::qWaitFor([&] {
            QLocalSocket socket;
            socket.connectToServer(SingleInstance::serverName(folders.first()));
            return socket.waitForConnected(100);
        }, patientMs);
        SingleInstance probe(folders);
        return listening && probe.claim(std::chrono::milliseconds(patientMs)) == SingleInstance::Claim::handedOver;
    }
    // This process's event loop runs meanwhile: a copy in it can answer.
    static bool ended(QProcess &process) {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, patientMs);
    }
};

}

TEST(SingleInstance, ASecondLaunchAsksTheFirstCopyForItsWindowAndEndsBeforeOpeningAnything) {
    Profile profile;
    SingleInstance first(profile.folders);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    int raises = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raises; });

    auto second = profile.start();
    ASSERT_TRUE(Profile::ended(*second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().contains("already running with this profile; its window was brought to the front"));
    EXPECT_EQ(raises, 1);
    // It ended before it opened the store the first copy works on.
    EXPECT_FALSE(QFile::exists(profile.storePath()));
}

TEST(SingleInstance, AKilledCopysLockBlocksNoOneAndAGarbledLockIsTakenOver) {
    Profile profile;
    auto running = profile.start();
    // Running: it answers a launch (its window is up and its event loop turns).
    ASSERT_TRUE(Profile::answers(profile.folders));
    ASSERT_TRUE(QFile::exists(profile.storePath()));
    auto again = profile.start();
    ASSERT_TRUE(Profile::ended(*again));
    EXPECT_EQ(again->exitCode(), 0);
    EXPECT_TRUE(again->readAllStandardError().contains("its window was brought to the front"));
    EXPECT_EQ(running->state(), QProcess::Running);

    // Killed as a crash would end it: its lock file and socket stay behind.
    running->kill();
    ASSERT_TRUE(running->waitForFinished(patientMs));
    ASSERT_TRUE(QFile::exists(SingleInstance::lockPath(profile.folders.first())));
    auto next = profile.start();
    // The next copy runs: it listens where the killed one did, and answers a later launch as the first one did.
    EXPECT_TRUE(Profile::answers(profile.folders));
    EXPECT_EQ(next->state(), QProcess::Running);
    next->kill();
    ASSERT_TRUE(next->waitForFinished(patientMs));

    // A lock file cut short (no process named in it) is no one's either, nor one naming
    // this very process: a crashed copy's, where this copy was given its number again.
    const QByteArray thisProcess = [&] {
        const QString path = profile.folder.path(QStringLiteral("own.lock"));
        QLockFile own(path);
        if (!own.tryLock(0)) return QByteArray();
        QFile written(path);
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }();
    ASSERT_TRUE(thisProcess.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n')) << thisProcess.toStdString();
    for (const QByteArray &left : {QByteArray("garbage"), thisProcess}) {
        for (const auto &folder : profile.folders) {
            QFile lock(SingleInstance::lockPath(folder));
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lock.write(left);
        }
        SingleInstance after(profile.folders);
        EXPECT_EQ(after.claim(std::chrono::milliseconds(0)), SingleInstance::Claim::first) << left.toStdString();
    }
}

// The lock of a copy that runs is never taken, though it names this process's
// own number (two sandboxes may give their copies the same one); a folder
// named twice, or once through a link, is this copy's alone.
TEST(SingleInstance, ALiveLockIsKeptAndOneFolderNamedTwiceIsClaimedOnce) {
    TempFolder home;
    const QString folder = home.path(QStringLiteral("profile"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(folder, home.path(QStringLiteral("link"))));
    for (const QStringList &folders : {QStringList{folder, folder}, QStringList{folder, home.path(QStringLiteral("link"))}}) {
        SCOPED_TRACE(folders.join(QStringLiteral(", ")).toStdString());
        SingleInstance running(folders);
        ASSERT_EQ(running.claim(std::chrono::milliseconds(0)), SingleInstance::Claim::first);
        SingleInstance another({folder});
        EXPECT_NE(another.claim(std::chrono::milliseconds(0)), SingleInstance::Claim::first);
        EXPECT_TRUE(QFile::exists(SingleInstance::lockPath(folder)));
    }
}

// A lock file naming a live process that holds no lock on it is no one's:
// a profile copied while a copy ran on the original names that copy, and a
// crashed copy's number may have gone to another program since. The launch
// on the copied profile runs, beside the copy on the original.
TEST(SingleInstance, ALockNamingALiveProcessThatHoldsNoLockOnItIsTakenOver) {
    Profile original;
    auto running = original.start();
    ASSERT_TRUE(Profile::answers(original.folders));
    QFile originalLock(SingleInstance::lockPath(original.folders.first()));
    ASSERT_TRUE(originalLock.open(QIODevice::ReadOnly));
    const QByteArray copied = originalLock.readAll();
    ASSERT_TRUE(copied.startsWith(QByteArray::number(running->processId()) + '\n')) << copied.toStdString();

    QProcess other;   // another program, given a number a crashed copy once had
    other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(other.waitForStarted(patientMs));
    QByteArray reused = copied;
    reused.replace(0, reused.indexOf('\n'), QByteArray::number(other.processId()));

    // A profile copied while the original ran: its lock files name that live copy.
    Profile copy;
    auto leaveLocks = [](const Profile &profile, const QByteArray &contents) {
        for (const auto &folder : profile.folders) {
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile lock(SingleInstance::lockPath(folder));
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lock.write(contents);
        }
    };
    leaveLocks(copy, reused);
    {
        SingleInstance claimed(copy.folders);
        EXPECT_EQ(claimed.claim(std::chrono::milliseconds(0)), SingleInstance::Claim::first);
    }
    leaveLocks(copy, copied);
    auto second = copy.start();
    EXPECT_TRUE(Profile::answers(copy.folders));
    EXPECT_EQ(second->state(), QProcess::Running) << second->readAllStandardError().toStdString();
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_TRUE(Profile::answers(original.folders));   // the original keeps its own

    for (auto *process : {second.get(), running.get(), &other}) {
        process->kill();
        process->waitForFinished(patientMs);
    }
}

// A lock written on another computer is left alone: the launch ends at once
// and says which files to delete if nothing runs there.
TEST(SingleInstance, ALockFromAnotherComputerNamesItsFileAndWhatToDo) {
    Profile profile;
    const QByteArray elsewhere = "4242\ntolvaren\nanother-computer\n";
    for (const auto &folder : profile.folders) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile lock(SingleInstance::lockPath(folder));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(elsewhere);
    }
    auto launch = profile.start();
    ASSERT_TRUE(Profile::ended(*launch));
    EXPECT_EQ(launch->exitCode(), 1);
    const QString said = QString::fromUtf8(launch->readAllStandardError());
    // Both lock files are named at once: deleting one doesn't bring up a second refusal.
    EXPECT_TRUE(said.contains(QStringLiteral("\"another-computer\""))) << said.toStdString();
    for (const auto &folder : profile.folders)
        EXPECT_TRUE(said.contains(SingleInstance::lockPath(folder))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("delete those files and start Tolvaren again"))) << said.toStdString();
    EXPECT_FALSE(QFile::exists(profile.storePath()));
    QFile lock(SingleInstance::lockPath(profile.folders.first()));
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    EXPECT_EQ(lock.readAll(), elsewhere);   // still there, as written

    SingleInstance claimed(profile.folders);
    EXPECT_EQ(claimed.claim(std::chrono::milliseconds(0)), SingleInstance::Claim::otherHost);
    EXPECT_TRUE(said.contains(claimed.endText(SingleInstance::Claim::otherHost)));
}

// A computer name read from a lock file is shown as plain text: no markup, no
// terminal control sequence, no direction mark turning the rest of the
// message around, and a long one cut short, so the dialog fits the screen.
TEST(SingleInstance, ALockFilesComputerNameIsShownAsPlainText) {
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char *name;
        QString host;
        QString shown;
    };
    const Case cases[] = {
        {"markup, a colour sequence and a direction override",
         QStringLiteral("box\x1b[31m\u202E") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("<b>bold</b>"),
         QStringLiteral("box") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("<b>bold</b>")},
        {"tabs, a carriage return and hidden marks", QStringLiteral("build\t\r\u200Fbox\u200B-7"), QStringLiteral("build box-7")},
        {"3,000 characters", QString(3000, u'h'), QString(SingleInstance::maxHostCharacters - 1, u'h') + ellipsis},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Profile profile;
        for (const auto &folder : profile.folders) {
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile lock(SingleInstance::lockPath(folder));
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            lock.write("4242\ntolvaren\n" + c.host.toUtf8() + "\n");
        }
        SingleInstance claimed(profile.folders);
        ASSERT_EQ(claimed.claim(std::chrono::milliseconds(0)), SingleInstance::Claim::otherHost);
        const QString said = claimed.endText(SingleInstance::Claim::otherHost);
        EXPECT_TRUE(said.contains(u'"' + c.shown + u'"')) << said.toStdString();
        for (const QChar ch : said)
            EXPECT_FALSE(ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format) << "U+" << std::hex << int(ch.unicode());
        for (const auto &folder : profile.folders) EXPECT_TRUE(said.contains(SingleInstance::lockPath(folder)));

        const auto dialog = refusedStartDialog(said);
        EXPECT_EQ(dialog->textFormat(), Qt::PlainText);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), patientMs));
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), said);
        EXPECT_LE(dialog->frameGeometry().width(), dialog->screen()->availableGeometry().width());
        dialog->close();
    }
}

// A lock file the user can't open (left by a run with sudo, owned by root and
// readable by root only, or with its rights taken away) proves nothing either
// way: the launch ends at once, naming every such file and what to do, and
// the process on this computer that holds one, if any. It never waits for an
// answer as if a copy ran.
TEST(SingleInstance, AnUnreadableLockNamesEachFileAndWhatToDo) {
    Profile profile;
    ASSERT_TRUE(profile.ownProfile());
    QList<std::shared_ptr<QFile>> locks;
    for (const auto &folder : profile.folders) {
        auto lock = std::make_shared<QFile>(SingleInstance::lockPath(folder));
        ASSERT_TRUE(lock->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        lock->write("4242\ntolvaren\n\n");
        lock->flush();
        // Run as root, the program's user can't read a file of root's; run as that user, no one can read it.
        if (geteuid() != 0) ASSERT_TRUE(lock->setPermissions({}));
        locks.append(lock);
    }
    ASSERT_EQ(::flock(int(locks.first()->handle()), LOCK_EX | LOCK_NB), 0);   // this process holds the first one

    auto launch = profile.start(true);
    ASSERT_TRUE(Profile::ended(*launch));
    EXPECT_EQ(launch->exitCode(), 1);
    const QString said = QString::fromUtf8(launch->readAllStandardError());
    EXPECT_FALSE(said.contains(QStringLiteral("already running"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("can't read the lock files"))) << said.toStdString();
    for (const auto &folder : profile.folders)
        EXPECT_TRUE(said.contains(QLatin1Char('"') + SingleInstance::lockPath(folder) + QLatin1Char('"'))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Process %1 on this computer holds one of them").arg(QCoreApplication::applicationPid())))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("delete those files (sudo rm \""))) << said.toStdString();
    EXPECT_FALSE(QFile::exists(profile.storePath()));
    for (const auto &lock : std::as_const(locks)) EXPECT_TRUE(QFile::exists(lock->fileName()));   // left as they were

    // Once deleted, as the text says, the next launch runs.
    for (const auto &lock : std::as_const(locks)) lock->remove();
    auto next = profile.start(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(profile.storePath()) || next->state() == QProcess::NotRunning; }, patientMs));
    EXPECT_EQ(next->state(), QProcess::Running) << next->readAllStandardError().toStdString();
    next->kill();
    next->waitForFinished(patientMs);
}

// A first copy that has stopped answering (frozen, or stopped with SIGSTOP)
// holds the profile: the launch ends, and says which process to end and how.
TEST(SingleInstance, AFrozenCopyIsNamedWithItsProcessAndHowToEndIt) {
    Profile profile;
    auto running = profile.start();
    ASSERT_TRUE(Profile::answers(profile.folders));
    const auto pid = running->processId();
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    SingleInstance later(profile.folders);
    EXPECT_EQ(later.claim(std::chrono::milliseconds(0)), SingleInstance::Claim::unreachable);
    const QString said = later.endText(SingleInstance::Claim::unreachable);
    EXPECT_TRUE(said.startsWith(SingleInstance::alreadyRunningText(SingleInstance::Claim::unreachable))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("(process %1)").arg(pid))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("run kill %1 ").arg(pid))) << said.toStdString();
    ::kill(pid_t(pid), SIGCONT);
    running->kill();
    running->waitForFinished(patientMs);
}
