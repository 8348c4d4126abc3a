#include "direct/SparkleService.h"

#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "support/TestKeys.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QUuid>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SparkleService;

namespace {

QString writeFile(const TempFolder &folder, const QString &name, const QByteArray &bytes) {
    QFile file(folder.path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

SignError::Kind signErrorOf(const QString &path, const QString &key) {
    try {
        sign(path, key);
    } catch (const SignError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "signing succeeded";
    return SignError::Kind::signingFailed;
}

QString b64(const char *hex) { return QString::fromLatin1(QByteArray::fromHex(hex).toBase64()); }

}

TEST(SparkleService, SignsRfc8032TestVector1) {
    // RFC 8032, section 7.1, TEST 1: the empty message.
    const QString secret = b64("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    const QString expectedPublic = b64("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QString expectedSignature = b64(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    TempFolder folder;
    const auto result = sign(writeFile(folder, QStringLiteral("empty.zip"), {}), secret);
    EXPECT_EQ(result.signature, expectedSignature);
    EXPECT_EQ(result.length, 0);
    EXPECT_EQ(publicKeyFor(secret), expectedPublic);
}

TEST(SparkleService, SignaturesOfGeneratedKeysVerifyWithOpenSSL) {
    TempFolder folder;
    QByteArray archive(300 * 1024 + 7, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(archive.data()), archive.size() / 4);
    const QString path = writeFile(folder, QStringLiteral("My App 1.0.zip"), archive);

    const auto pair = generateKeyPair();
    EXPECT_EQ(pair.privateKeyBase64.size(), 44);
    EXPECT_EQ(pair.publicKeyBase64.size(), 44);
    EXPECT_EQ(publicKeyFor(pair.privateKeyBase64), pair.publicKeyBase64);

    const auto result = awaitSync(signInBackground(path, pair.privateKeyBase64));
    EXPECT_EQ(result.length, archive.size());
    EXPECT_EQ(result.signature.size(), 88);
    EXPECT_TRUE(result.signature.endsWith(QStringLiteral("==")));
    const QByteArray publicRaw = QByteArray::fromBase64(pair.publicKeyBase64.toLatin1());
    const QByteArray signature = QByteArray::fromBase64(result.signature.toLatin1());
    EXPECT_TRUE(TestKeys::verifyEd25519(publicRaw, archive, signature));
    archive[1000] = char(archive[1000] ^ 1);
    EXPECT_FALSE(TestKeys::verifyEd25519(publicRaw, archive, signature));

    // The openssl command line agrees: it verifies the same bytes with a PEM of the same key.
    const auto key = TestKeys::generateEd25519();
    QFile pem(folder.path(QStringLiteral("key.pem")));
    ASSERT_TRUE(pem.open(QIODevice::WriteOnly));
    pem.write(key.pkcs8Pem);
    pem.close();
    const auto ours = sign(path, QString::fromLatin1(key.privateRaw.toBase64()));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                                              QStringLiteral("-inkey"), pem.fileName(), QStringLiteral("-in"), path});
    ASSERT_TRUE(openssl.waitForFinished(patientMs));
    EXPECT_EQ(QString::fromLatin1(openssl.readAllStandardOutput().toBase64()), ours.signature);
}

TEST(SparkleService, AcceptsOnlyStrictBase64OfThirtyTwoBytes) {
    TempFolder folder;
    const QString file = writeFile(folder, QStringLiteral("a.zip"), "data");
    const QString good = generateKeyPair().privateKeyBase64;
    const QString bytes31 = QString::fromLatin1(QByteArray(31, 'k').toBase64());
    const QString bytes33 = QString::fromLatin1(QByteArray(33, 'k').toBase64());
    QString urlAlphabet = QString::fromLatin1(QByteArray(32, char(0xfb)).toBase64());
    urlAlphabet.replace(u'+', u'-').replace(u'/', u'_');
    const QStringList bad{good + u'\n', u' ' + good, good.left(43), QString(good).remove(u'='), good.left(20) + u'\n' + good.mid(20),
                          bytes31, bytes33, urlAlphabet, QString(), QStringLiteral("ÄÄÄÄ")};
    EXPECT_NO_THROW(sign(file, good));
    for (const auto &key : bad) {
        EXPECT_FALSE(isUsablePrivateKey(key)) << key.toStdString();
        EXPECT_EQ(signErrorOf(file, key), SignError::Kind::keyMissing) << key.toStdString();
    }
    // A bad key is reported before a bad file; a bad file with a good key is fileMissing.
    EXPECT_EQ(signErrorOf(folder.path(QStringLiteral("gone.zip")), bad.first()), SignError::Kind::keyMissing);
    EXPECT_EQ(signErrorOf(folder.path(QStringLiteral("gone.zip")), good), SignError::Kind::fileMissing);
    EXPECT_EQ(signErrorOf(folder.path(), good), SignError::Kind::fileMissing);
    EXPECT_EQ(signErrorOf(QStringLiteral("/dev/zero"), good), SignError::Kind::fileMissing);
    // A named pipe without a writer neither holds the open nor counts as a file.
    const QString fifo = folder.path(QStringLiteral("pipe.zip"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(signErrorOf(fifo, good), SignError::Kind::fileMissing);
    EXPECT_EQ(SignError(SignError::Kind::keyMissing).description(), QStringLiteral("No private key saved. Generate or load one first."));
}

// An archive that another program cuts, extends or rewrites while it is read
// is refused with a clear error, never signed half-read (nor a crash). The
// changes are made between two reads, at the points each case names.
TEST(SparkleService, AFileThatChangesWhileItIsReadIsRefused) {
    TempFolder folder;
    const QString key = generateKeyPair().privateKeyBase64;
    const qint64 length = readChunkBytes * 5 / 2;   // three reads
    const auto truncateTo = [](const QString &path, qint64 size) {
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
    };
    const struct Case {
        const char *name;
        qint64 when;   // bytes read so far
        std::function<void(const QString &)> change;
    } cases[] = {
        {"shrinks to half after the first read", readChunkBytes, [&](const QString &path) { truncateTo(path, length / 2); }},
        {"cut to nothing after the first read", readChunkBytes, [&](const QString &path) { truncateTo(path, 0); }},
        {"cut to nothing after the last read", length, [&](const QString &path) { truncateTo(path, 0); }},
        {"grows after the first read", readChunkBytes, [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("more");
         }},
        {"rewritten in place after the last read", length, [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write("PK");
         }},
    };
    for (const auto &c : cases) {
        const QString path = writeFile(folder, QStringLiteral("archive.zip"), QByteArray(length, 'a'));
        // Its time of change lies in the past, so any write moves it.
        const timespec past[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, 0), 0);
        int changes = 0;
        try {
            sign(path, key, [&](qint64 bytesRead) {
                if (bytesRead == c.when && changes++ == 0) c.change(path);
            });
            ADD_FAILURE() << c.name << ": signed";
        } catch (const SignError &error) {
            EXPECT_EQ(error.kind(), SignError::Kind::fileChanged) << c.name;
            EXPECT_EQ(error.description(),
                      QStringLiteral("The file changed while it was being signed. Sign it again once nothing writes to it."));
        }
        EXPECT_EQ(changes, 1) << c.name;
        QFile::remove(path);
    }
    // Left alone, the same file signs, read in full.
    const QString path = writeFile(folder, QStringLiteral("archive.zip"), QByteArray(length, 'a'));
    QList<qint64> reads;
    EXPECT_EQ(sign(path, key, [&](qint64 bytesRead) { reads.append(bytesRead); }).length, length);
    EXPECT_EQ(reads, (QList<qint64>{readChunkBytes, 2 * readChunkBytes, length}));
}

TEST(SparkleService, WritesRfc822DatesInEnglishAndGmtWhateverTheLocale) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        QDateTime date;
        const char *expected;
    } cases[] = {
        {QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7), QTimeZone::utc()), "Tue, 03 Feb 2026 09:05:07 +0000"},
        {QDateTime(QDate(2026, 2, 3), QTime(1, 0, 0), QTimeZone("America/Los_Angeles")), "Tue, 03 Feb 2026 09:00:00 +0000"},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 30, 0), QTimeZone("Asia/Kolkata")), "Thu, 31 Dec 2026 19:00:00 +0000"},
    };
    for (const auto &each : cases) EXPECT_EQ(rfc822Date(each.date), QString::fromLatin1(each.expected));
    QLocale::setDefault(previous);
}

TEST(SparkleService, WritesTheAppcastByteForByte) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    AppcastEntry entry{QStringLiteral("412"), QStringLiteral("1.4.0"), QStringLiteral("14.0"),
                       QStringLiteral("<ul><li>Faster & smaller</li></ul>"), QStringLiteral("https://example.com/a.zip?x=1&y=2"),
                       12345678, QStringLiteral("c2ln"), QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7), QTimeZone::utc())};
    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
        "    <channel>\n"
        "        <title>Fish &amp; Chips &lt;2&gt; &quot;it's&quot; &amp;amp;</title>\n"
        "        <link>https://example.com/appcast.xml</link>\n"
        "        <description>Most recent changes.</description>\n"
        "        <language>en</language>\n"
        "        <item>\n"
        "            <title>Version 1.4.0</title>\n"
        "            <description><![CDATA[<ul><li>Faster & smaller</li></ul>]]></description>\n"
        "            <pubDate>Tue, 03 Feb 2026 09:05:07 +0000</pubDate>\n"
        "            <sparkle:version>412</sparkle:version>\n"
        "            <sparkle:shortVersionString>1.4.0</sparkle:shortVersionString>\n"
        "            <sparkle:minimumSystemVersion>14.0</sparkle:minimumSystemVersion>\n"
        "            <enclosure url=\"https://example.com/a.zip?x=1&amp;y=2\"\n"
        "                       length=\"12345678\"\n"
        "                       type=\"application/octet-stream\"\n"
        "                       sparkle:edSignature=\"c2ln\" />\n"
        "        </item>\n"
        "    </channel>\n"
        "</rss>");
    EXPECT_EQ(appcastXML(QStringLiteral("Fish & Chips <2> \"it's\" &amp;"), QStringLiteral("https://example.com/appcast.xml"),
                         QStringLiteral("Most recent changes."), {entry}),
              expected);
    QLocale::setDefault(previous);

    const QString empty = appcastXML({}, {}, {}, {});
    EXPECT_EQ(empty.count(u'\n'), 8);
    EXPECT_TRUE(empty.endsWith(QStringLiteral("    </channel>\n</rss>")));
    EXPECT_TRUE(empty.contains(QStringLiteral("<title></title>")));
}

TEST(SparkleService, HostileValuesStillMakeWellFormedXml) {
    const QString notes = QStringLiteral("Fixed ]]> and ]]]]> in notes\x01\x0b, <b>bold</b> & \xd83d\xde00 emoji ") +
                          QChar(0xFFFE) + QChar(0xD800) + QStringLiteral(" end");
    const QString cleanNotes = QStringLiteral("Fixed ]]> and ]]]]> in notes, <b>bold</b> & \xd83d\xde00 emoji  end");
    const QString title = QStringLiteral("A\x07pp \"<&>\" ]]>");
    const QList<AppcastEntry> entries{
        {QStringLiteral("1"), QStringLiteral("1.0"), QStringLiteral("14.0"), notes, QStringLiteral("https://x/\"><evil/>"),
         -5, QStringLiteral("sig\"/>"), QDateTime::currentDateTimeUtc()},
        {QStringLiteral("2"), QStringLiteral("2.0"), QStringLiteral("14.0"), QStringLiteral("]]>"), {}, 1, {}, {}},
    };
    const QString xml = appcastXML(title, {}, {}, entries);

    QXmlStreamReader reader(xml);
    const QString sparkle = QString::fromLatin1(xmlNamespace);
    QStringList descriptions;
    QStringList versions;
    QStringList urls;
    QString channelTitle;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) continue;
        if (reader.name() == u"description") descriptions << reader.readElementText();
        else if (reader.name() == u"title" && channelTitle.isEmpty()) channelTitle = reader.readElementText();
        else if (reader.name() == u"version" && reader.namespaceUri() == sparkle) versions << reader.readElementText();
        else if (reader.name() == u"enclosure") {
            urls << reader.attributes().value(QString(), QStringLiteral("url")).toString();
            EXPECT_FALSE(reader.attributes().value(sparkle, QStringLiteral("edSignature")).isNull());
        }
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(channelTitle, QStringLiteral("App \"<&>\" ]]>"));
    EXPECT_EQ(descriptions, (QStringList{QString(), cleanNotes, QStringLiteral("]]>")}));
    EXPECT_EQ(versions, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(urls.first(), QStringLiteral("https://x/\"><evil/>"));
    EXPECT_TRUE(xml.contains(QStringLiteral("length=\"-5\"")));
}

TEST(SparkleService, SavingAKeyReplacesTheStoredOne) {
    const QString service = testKeyringService();
    EXPECT_FALSE(awaitSync(readPrivateKey(service)).has_value());
    awaitSync(savePrivateKey(QStringLiteral("first"), service));
    const auto second = generateKeyPair().privateKeyBase64;
    awaitSync(savePrivateKey(second, service));
    EXPECT_EQ(awaitSync(readPrivateKey(service)), second.toUtf8());
    awaitSync(Keychain::remove(service, QString::fromLatin1(keychainAccount)));
}
