// The key copy an in-app notarization run hands the notary tool, and the sweep
// at start that removes copies a killed app left behind: only unlocked copies
// of ours, in the one folder, and nothing else whatever its name.
#include "direct/NotaryKeyCopy.h"

#include "support/Temp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QByteArray keyPem = "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQg\n-----END PRIVATE KEY-----\n";

QString copyName() {
    return QStringLiteral("kelvanter-key-%1.p8").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

void write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

int fileMode(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

}

TEST(NotaryKeyCopy, IsPrivateFromTheStartAndGoesWithTheObject) {
    TempFolder folder;
    QString path;
    {
        auto created = NotaryKeyCopy::create(folder.path(), keyPem);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<NotaryKeyCopy>>(created));
        const auto &copy = std::get<std::unique_ptr<NotaryKeyCopy>>(created);
        path = copy->path();
        EXPECT_TRUE(NotaryKeyCopy::isKeyCopyName(QFileInfo(path).fileName())) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder.path()).absolutePath());
        EXPECT_EQ(fileMode(path), 0600);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), keyPem);
    }
    EXPECT_FALSE(QFile::exists(path));

    const auto failed = NotaryKeyCopy::create(folder.path(QStringLiteral("no/such/folder")), keyPem);
    ASSERT_TRUE(std::holds_alternative<QString>(failed));
    EXPECT_FALSE(std::get<QString>(failed).isEmpty());
}

TEST(NotaryKeyCopy, TheSweepTakesOnlyUnlockedCopiesOfOursInItsFolder) {
    TempFolder folder;
    TempFolder elsewhere;
    const auto at = [&](const QString &name) { return folder.path(name); };

    // What a killed app left: a key copy with content and no lock on it.
    const QString leftover = at(copyName());
    write(leftover, keyPem);

    // What must stay, each for its own reason.
    auto live = NotaryKeyCopy::create(folder.path(), keyPem);   // a running app holds it
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<NotaryKeyCopy>>(live));
    const QString running = std::get<std::unique_ptr<NotaryKeyCopy>>(live)->path();
    const QString target = elsewhere.path(QStringLiteral("precious.p8"));
    write(target, "keep");
    const QString link = at(copyName());
    ASSERT_TRUE(QFile::link(target, link));
    const QString directory = at(copyName());
    ASSERT_TRUE(QDir().mkdir(directory));
    const QString empty = at(copyName());   // being created this moment: no key in it yet
    write(empty, {});
    const QString lowerCase = at(copyName().toLower());   // not the form we write
    write(lowerCase, keyPem);
    const QStringList otherNames{QStringLiteral("kelvanter-asc-key.p8"), QStringLiteral("kelvanter-key-.p8"),
                                 copyName() + QStringLiteral(".bak"), QStringLiteral("x") + copyName(),
                                 QStringLiteral("kelvanter-key-1234.p8")};
    for (const auto &name : otherNames) write(at(name), keyPem);
    ASSERT_TRUE(QDir().mkdir(at(QStringLiteral("sub"))));
    const QString below = at(QStringLiteral("sub/") + copyName());
    write(below, keyPem);

    EXPECT_EQ(NotaryKeyCopy::sweep(folder.path()), 1);
    EXPECT_FALSE(QFile::exists(leftover));
    QStringList kept{running, directory, empty, lowerCase, below};
    for (const auto &name : otherNames) kept.append(at(name));
    for (const auto &path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QFile precious(target);
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), "keep");

    // A folder that isn't there sweeps nothing.
    EXPECT_EQ(NotaryKeyCopy::sweep(folder.path(QStringLiteral("missing"))), 0);
}
