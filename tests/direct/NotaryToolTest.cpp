#include "direct/NotaryTool.h"

#include "NotaryTranscripts.h"
#include "support/FakeTool.h"
#include "support/Patience.h"
#include "support/Temp.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace NotaryTool;

TEST(NotaryTool, ReadsTheSubmissionIdentifierFromTheFirstIdLine) {
    const struct {
        const char *output;
        std::optional<QString> expected;
    } cases[] = {
        {"Submission ID received\n  id: ABC-123 \n  id: other\n", QStringLiteral("ABC-123")},
        {"ID:XyZ\r\n", QStringLiteral("XyZ")},
        {"\tId:\t spaced value\u2028next", QStringLiteral("spaced value")},
        {"Submission id: not-this\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &each : cases) EXPECT_EQ(parseSubmissionID(QString::fromUtf8(each.output)), each.expected) << each.output;
}

TEST(NotaryTool, ReadsTheStatusAfterProcessingCompleteNeverAProgressLine) {
    using namespace NotaryTranscripts;
    const auto transcript = [](const QByteArray &status) {
        return QString::fromUtf8(submitHead + uploaded + progress + progress + finalBlock(status));
    };
    EXPECT_EQ(parseStatus(transcript("Accepted")), QStringLiteral("Accepted"));
    EXPECT_EQ(parseStatus(transcript("Invalid")), QStringLiteral("Invalid"));
    EXPECT_EQ(parseStatus(transcript("Rejected")), QStringLiteral("Rejected"));
    // Progress lines alone say nothing final.
    EXPECT_EQ(parseStatus(QString::fromUtf8(submitHead + uploaded + progress)), QStringLiteral("Unknown"));
    // A "Current status: Accepted" progress line never outvotes the final block.
    EXPECT_EQ(parseStatus(QStringLiteral("Current status: Accepted...Processing complete\n  status: Invalid\n")),
              QStringLiteral("Invalid"));
    // Without the marker, the last status line holds.
    EXPECT_EQ(parseStatus(QStringLiteral("  status: In Progress\n  status: Rejected\n")), QStringLiteral("Rejected"));
    EXPECT_EQ(parseStatus({}), QStringLiteral("Unknown"));
    EXPECT_EQ(parseStatus(QStringLiteral("Error: HTTP status code: 401. Unable to authenticate.")), QStringLiteral("Unknown"));
}

TEST(NotaryTool, PreviewsTheCommandWithPlaceholdersForWhatIsMissing) {
    EXPECT_EQ(commandPreview(std::nullopt, {}, {}),
              QStringLiteral("xcrun notarytool submit '/path/to/your-app.zip' \\\n"
                             "  --key /tmp/kelvanter-key.p8 \\\n"
                             "  --key-id <key-id> \\\n"
                             "  --issuer <issuer-id> \\\n"
                             "  --wait\n"
                             "\n"
                             "xcrun stapler staple '/path/to/your-app.zip'"));
    const QString preview = commandPreview(QStringLiteral("/Users/dev/My App.zip"), QStringLiteral("K1"), QStringLiteral(" "));
    EXPECT_TRUE(preview.startsWith(QStringLiteral("xcrun notarytool submit '/Users/dev/My App.zip' \\\n")));
    EXPECT_TRUE(preview.contains(QStringLiteral("--key-id K1 \\")));
    EXPECT_TRUE(preview.contains(QStringLiteral("--issuer ' ' \\")));
    EXPECT_TRUE(preview.endsWith(QStringLiteral("xcrun stapler staple '/Users/dev/My App.zip'")));
}

// The copied command, pasted into bash with a fake xcrun first on PATH:
// whatever the path and the identifiers hold, each reaches the tool as one
// argument and nothing in them runs.
TEST(NotaryTool, TheCopiedCommandPassesHostileValuesAsPlainArguments) {
    const struct {
        const char *path;
        const char *keyID;
        const char *issuer;
    } cases[] = {
        {"/tmp/a\"; touch pwned; echo \".zip", "K1", "issuer-1"},
        {"/tmp/$(touch pwned).zip", "$(touch pwned)", "`touch pwned`"},
        {"/tmp/`touch pwned`.zip", "K1; touch pwned", "I'\"$x"},
        {"/tmp/it's a \"quote\".zip", "it's", "a b"},
        {"/tmp/back\\slash $HOME !! ${x:-y}.zip", "K*", "?"},
        {"/tmp/line\nbreak\ttab.zip", "K\nL", "-"},
        {"/tmp/' ; touch pwned ; '.zip", "' ; touch pwned ; '", "\\"},
    };
    for (const auto &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        const QString keyID = QString::fromUtf8(c.keyID);
        const QString issuer = QString::fromUtf8(c.issuer);
        TempFolder folder;
        FakeTool xcrun(QStringLiteral("xcrun"));
        QProcess bash;
        bash.setWorkingDirectory(folder.path());
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), QFileInfo(xcrun.path()).absolutePath() + u':' + environment.value(QStringLiteral("PATH")));
        bash.setProcessEnvironment(environment);
        bash.setProcessChannelMode(QProcess::MergedChannels);
        // As a paste: the text read by bash from its input.
        bash.start(QStringLiteral("bash"), {QStringLiteral("-s")});
        bash.write(commandPreview(path, keyID, issuer).toUtf8() + '\n');
        bash.closeWriteChannel();
        ASSERT_TRUE(bash.waitForFinished(60'000));
        EXPECT_EQ(bash.exitCode(), 0) << c.path << "\n" << bash.readAll().toStdString();
        const auto runs = xcrun.invocations();
        ASSERT_EQ(runs.size(), 2) << c.path;
        EXPECT_EQ(runs[0], submitArguments(path, QStringLiteral("/tmp/kelvanter-key.p8"), keyID, issuer)) << c.path;
        EXPECT_EQ(runs[1], stapleArguments(path)) << c.path;
        EXPECT_FALSE(QFile::exists(folder.path(QStringLiteral("pwned")))) << c.path;
    }
}

TEST(NotaryTool, StatusesMapToTheirSymbols) {
    EXPECT_EQ(statusSymbol(QStringLiteral("ACCEPTED")), QStringLiteral("checkmark.seal.fill"));
    EXPECT_EQ(statusSymbol(QStringLiteral("Pending")), QStringLiteral("hourglass"));
    EXPECT_EQ(statusSymbol(QStringLiteral("in progress")), QStringLiteral("hourglass"));
    EXPECT_EQ(statusSymbol(QStringLiteral("Rejected")), QStringLiteral("xmark.octagon.fill"));
    EXPECT_EQ(statusSymbol(QStringLiteral("Unknown")), QStringLiteral("questionmark.circle"));
    EXPECT_EQ(statusSymbol({}), QStringLiteral("questionmark.circle"));
    EXPECT_EQ(shortSubmissionID(QStringLiteral("abc")), QStringLiteral("abc…"));
    EXPECT_EQ(shortSubmissionID(QStringLiteral("2efe2717-52ef")), QStringLiteral("2efe2717…"));
}

// The script runs under bash with a fake xcrun first on PATH: hostile values
// reach the tool as single arguments and nothing in them is executed.
TEST(NotaryTool, TerminalScriptPassesHostileValuesAsPlainArguments) {
    TempFolder folder;
    FakeTool xcrun(QStringLiteral("xcrun"));
    const QString archive = folder.path(QStringLiteral("it's $(touch pwned) \"a\" `x`.zip"));
    const QString key = folder.path(QStringLiteral("key $HOME.p8"));
    const QString keyID = QStringLiteral("K1; touch pwned2");
    const QString issuer = QStringLiteral("I'\"$x");
    const QString script = terminalScript(archive, key, keyID, issuer);
    EXPECT_FALSE(script.endsWith(u'\n'));
    QFile keyFile(key);
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    keyFile.close();
    EXPECT_FALSE(script.contains(QStringLiteral("BEGIN PRIVATE KEY")));

    QFile file(folder.path(QStringLiteral("notarize.command")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    QProcess bash;
    bash.setWorkingDirectory(folder.path());
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), QFileInfo(xcrun.path()).absolutePath() + u':' + environment.value(QStringLiteral("PATH")));
    bash.setProcessEnvironment(environment);
    bash.start(QStringLiteral("bash"), {file.fileName()});
    ASSERT_TRUE(bash.waitForFinished(patientMs));
    EXPECT_EQ(bash.exitCode(), 0);
    const QString printed = QString::fromUtf8(bash.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("File:  ") + archive)) << printed.toStdString();
    // The script removed the key copy as it ended, and said so.
    EXPECT_TRUE(printed.endsWith(QStringLiteral("Removed the temporary key file ") + key + u'\n')) << printed.toStdString();
    EXPECT_FALSE(QFile::exists(key));

    const auto runs = xcrun.invocations();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0], submitArguments(archive, key, keyID, issuer));
    EXPECT_EQ(runs[1], stapleArguments(archive));
    EXPECT_FALSE(QFile::exists(folder.path(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(folder.path(QStringLiteral("pwned2"))));
}
