// Reading a project's git log: a real repository made with git, a folder that
// isn't one, and a fake git that prints hostile output.
#include "marketing/GitLogReader.h"

#include "support/AwaitSync.h"
#include "support/FakeTool.h"
#include "support/Patience.h"
#include "support/Temp.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Runs the real git in folder and waits for it. A fatal assertion in a void helper ends only the
// helper, so after a failed command the calling test goes on with the failure recorded.
void git(const QString &folder, const QStringList &arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    // git reads -c settings only ahead of the subcommand, so these come before the caller's
    // arguments. They give commits an identity on a machine that has none configured, and keep a
    // user's signing setup from asking for a key.
    QStringList all{QStringLiteral("-c"), QStringLiteral("user.name=Test"), QStringLiteral("-c"), QStringLiteral("user.email=t@example.com"),
                    QStringLiteral("-c"), QStringLiteral("commit.gpgsign=false"), QStringLiteral("-c"), QStringLiteral("tag.gpgsign=false")};
    process.start(QStringLiteral("git"), all + arguments);
    // False both when git couldn't start and when it ran out of time; the exit code means
    // something only after this has passed.
    ASSERT_TRUE(process.waitForFinished(patientMs));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// An empty commit needs no file written or staged first. The message travels as one argument, so
// its line breaks reach git unchanged.
void commit(const QString &folder, const QString &message) {
    git(folder, {QStringLiteral("commit"), QStringLiteral("--allow-empty"), QStringLiteral("-q"), QStringLiteral("-m"), message});
}

// Turns the error thrown through awaitSync into a value, so a test can check its description in
// one expression. A read that succeeds is recorded as a failure, and the empty error returned then
// lets the caller's own checks still run.
GitLogReader::Error readError(const GitLogReader &reader, const QString &folder) {
    try {
        awaitSync(reader.read(folder));
    } catch (const GitLogReader::Error &error) {
        return error;
    }
    ADD_FAILURE() << "expected an error";
    return GitLogReader::Error(QString());
}

}

TEST(GitLogReader, ReadsTheCommitsSinceTheNewestTagOrAllWithoutOne) {
    TempFolder folder;
    // The space in the name shows that the path reaches git as one argument.
    const QString repo = folder.path(QStringLiteral("my app"));
    QDir().mkpath(repo);
    git(repo, {QStringLiteral("init"), QStringLiteral("-q")});
    commit(repo, QStringLiteral("Initial import"));
    commit(repo, QStringLiteral("feat: dark mode\n\nFollows the system setting."));

    GitLogReader reader;
    auto all = awaitSync(reader.read(repo));
    EXPECT_EQ(all.commits, 2);
    EXPECT_TRUE(all.sinceTag.isEmpty());
    // Newest commit first, with an empty line between commits. The blank line git keeps between
    // subject and body is gone, so an empty line only ever parts two commits here.
    EXPECT_EQ(all.text, QStringLiteral("feat: dark mode\nFollows the system setting.\n\nInitial import"));

    // The tag lands on the second commit, so of the three commits only the one made next counts as
    // since v1.0.
    git(repo, {QStringLiteral("tag"), QStringLiteral("v1.0")});
    commit(repo, QStringLiteral("fix: crash when the list is empty"));
    auto since = awaitSync(reader.read(repo));
    EXPECT_EQ(since.commits, 1);
    EXPECT_EQ(since.sinceTag, QStringLiteral("v1.0"));
    EXPECT_EQ(since.text, QStringLiteral("fix: crash when the list is empty"));
    EXPECT_EQ(since.summary(), QStringLiteral("Read 1 commit since v1.0."));
}

TEST(GitLogReader, SaysClearlyWhenTheFolderIsNoRepositoryOrGitIsMissing) {
    TempFolder folder;
    const QString plain = folder.path(QStringLiteral("plain"));
    QDir().mkpath(plain);
    GitLogReader reader;
    EXPECT_TRUE(readError(reader, plain).description().contains(QStringLiteral("isn't a git repository"))) << readError(reader, plain).description().toStdString();
    EXPECT_TRUE(readError(reader, folder.path(QStringLiteral("gone"))).description().contains(QStringLiteral("doesn't exist")));

    const QString empty = folder.path(QStringLiteral("empty"));
    QDir().mkpath(empty);
    git(empty, {QStringLiteral("init"), QStringLiteral("-q")});
    EXPECT_EQ(readError(reader, empty).description(), QStringLiteral("The repository has no commits yet."));

    // The constructor takes the program to run. A path with nothing there makes the start itself
    // fail, before the folder matters.
    GitLogReader missing(folder.path(QStringLiteral("no-such-git")));
    EXPECT_TRUE(readError(missing, plain).description().startsWith(QStringLiteral("git couldn't be started")));
}

TEST(GitLogReader, HugeAndMalformedOutputIsCutAndRepaired) {
    TempFolder folder;
    // describe finds no tag; log prints bytes that aren't UTF-8, control
    // characters, then far more than the reader keeps.
    FakeTool::Behaviour hostile;
    hostile.extraScript = R"(case "$*" in *describe*) echo "fatal: No names found" >&2; exit 128;; esac
printf '\036caf\351 \000bell\007\033[31mred\n'
head -c 50000000 /dev/zero | tr '\000' 'a'
)";
    FakeTool fake(QStringLiteral("git"), hostile);
    GitLogReader reader(fake.path());
    const auto result = awaitSync(reader.read(folder.path()));
    EXPECT_TRUE(result.cut);
    EXPECT_TRUE(result.repaired);
    EXPECT_LE(result.text.size(), GitLogReader::outputLimit);
    // The colour escape goes whole, its parameters too.
    EXPECT_TRUE(result.text.startsWith(QStringLiteral("caf\uFFFD bellred\naaaa"))) << result.text.left(40).toStdString();
    EXPECT_TRUE(result.summary().contains(QStringLiteral("cut")));

    // The arguments are a list: the folder and the options go as they are.
    const auto calls = fake.invocations();
    // One describe, then one log, so calls[1] is the log call.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].mid(0, 5), (QStringList{QStringLiteral("-C"), QDir(folder.path()).absolutePath(), QStringLiteral("--no-pager"),
                                              QStringLiteral("-c"), QStringLiteral("log.showSignature=false")}));
    // With no tag found there is no revision range to add, so the marker that ends the options is
    // the last argument.
    EXPECT_EQ(calls[1].last(), QStringLiteral("--end-of-options"));
}
