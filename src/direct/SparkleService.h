#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

// Update feeds for apps shipped outside the store: the Ed25519 signing key kept
// in the system keyring, signatures over release archives and the appcast
// document the app polls. Keys and signatures travel as standard Base64 of
// their raw bytes: 44 characters for a 32-byte key, 88 for a 64-byte signature.
namespace SparkleService {

inline constexpr auto keychainAccount = "SparkleEdDSAPrivateKey";
inline constexpr auto xmlNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

struct KeyPair {
    QString publicKeyBase64;
    QString privateKeyBase64;
};

struct AppcastEntry {
    QString version;               // build number
    QString shortVersion;          // marketing version
    QString minimumSystemVersion;
    QString releaseNotes;          // HTML or plain text, written into a CDATA section
    QString downloadURL;
    qint64 fileLength = 0;
    QString edSignature;
    QDateTime pubDate;
};

struct Signature {
    QString signature;   // Base64, 88 characters
    qint64 length = 0;   // bytes signed
};

class SignError : public std::exception {
public:
    enum class Kind {
        fileMissing,    // no regular file there, or it can't be read
        keyMissing,
        signingFailed,
        fileChanged,    // it shrank, grew or was rewritten while it was read
        fileTooLarge,   // larger than this computer's memory
    };
    explicit SignError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString description() const;
    const char *what() const noexcept override;

private:
    Kind m_kind;
};

// Standard Base64 with "=" fill, nothing else: no white space, no URL alphabet,
// no missing fill. Nothing when the text is anything else.
std::optional<QByteArray> decodeStrictBase64(const QString &text);

// A fresh random key pair.
KeyPair generateKeyPair();
// The public key text of a private key text; nothing when the text isn't the
// strict Base64 of 32 bytes.
std::optional<QString> publicKeyFor(const QString &privateKeyBase64);
bool isUsablePrivateKey(const QString &privateKeyBase64);

// The most one read takes while a file is read for signing.
inline constexpr qint64 readChunkBytes = 4 << 20;

// Signs the whole file as one Ed25519 message, read into memory with plain
// reads. Checks the key first, then the file; a file that changes while it is
// read is refused (fileChanged). Throws SignError. Runs on the calling thread.
// afterRead, when given, is called after each read with the bytes read so far.
Signature sign(const QString &filePath, const QString &privateKeyBase64,
               const std::function<void(qint64 bytesRead)> &afterRead = {});
// The same on a worker thread; the caller's thread stays free.
QCoro::Task<Signature> signInBackground(QString filePath, QString privateKeyBase64);

// "Tue, 03 Feb 2026 09:05:07 +0000": English names, GMT, whatever the locale.
QString rfc822Date(const QDateTime &date);

// Values for element text and attributes: & < > " escaped in that order, and
// characters XML doesn't allow dropped.
QString escaped(const QString &text);
// Release notes inside one CDATA section: "]]>" split across two sections,
// characters XML doesn't allow dropped.
QString cdataContent(const QString &text);

// The appcast document: an RSS 2.0 channel with one item per entry, lines
// ended by a line feed, none after the closing </rss>.
QString appcastXML(const QString &title, const QString &link, const QString &description,
                   const QList<AppcastEntry> &entries);

// The keyring item (service, account keychainAccount) holding the private key text.
// save replaces it; read gives nothing when there is no item and throws
// KeychainError when the keyring fails (a failed read is never "no key").
QCoro::Task<> savePrivateKey(QString privateKeyBase64, QString service);
QCoro::Task<std::optional<QByteArray>> readPrivateKey(QString service);

}
