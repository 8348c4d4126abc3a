/*
 * Makes Ed25519 keys, signs a file with one, builds the RSS text that announces releases, and
 * keeps the private key text in the keyring. Key text passes decodeStrictBase64 and
 * privateKeyFromRaw before OpenSSL uses it, both for deriving a public key and for signing. sign
 * then has readWhole load the file into anonymous memory and signs it in one call, while
 * signInBackground runs sign on a pool thread and gives the awaiting coroutine a value or a
 * SignError. Nothing here keeps state between calls, so a caller passes the key text in each time.
 */
#include "direct/SparkleService.h"

#include "platform/Keychain.h"
#include "platform/TextUnits.h"
#include "platform/OffThread.h"

#include <QFile>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype rawKeyLength = 32;
constexpr qsizetype rawSignatureLength = 64;

// Deleters for the two OpenSSL handles, so they are freed on every way out, including the throws
// in sign.
struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

const unsigned char *bytes(const QByteArray &data) { return reinterpret_cast<const unsigned char *>(data.constData()); }

// Gives a null handle both for a wrong length and when OpenSSL refuses the bytes, so callers need
// one test for either.
Pkey privateKeyFromRaw(const QByteArray &raw) {
    if (raw.size() != rawKeyLength) return {};
    return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(raw), static_cast<size_t>(raw.size())));
}

// Gives an empty array on failure, which publicKeyFor turns into "no key".
QByteArray rawPublicKey(EVP_PKEY *key) {
    QByteArray raw(rawKeyLength, Qt::Uninitialized);
    size_t length = static_cast<size_t>(raw.size());
    // length goes in as the room in the buffer and comes back as the bytes written, hence the
    // second check.
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &length) != 1 ||
        length != static_cast<size_t>(rawKeyLength)) {
        return {};
    }
    return raw;
}

QString base64(const QByteArray &raw) { return QString::fromLatin1(raw.toBase64()); }

// An open file descriptor, closed when it goes.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Compares two looks at a file. A rewrite that keeps the length shows only in the modification
// time, so both its seconds and its nanoseconds count.
bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Memory for a whole file, taken straight from the system (not the file: a
// mapping of the file itself would fault when it shrinks). Large pages are
// asked for: fewer page faults while it fills, and a faster hash over it.
class Bytes {
public:
    // mmap refuses a length of 0, so an empty file gets no mapping and still counts as valid. If
    // the mapping fails, m_data stays null with a length above 0, which isValid reports. The
    // large-page request is only a hint, and its result is ignored.
    explicit Bytes(qint64 length) : m_length(size_t(length)) {
        if (m_length == 0) return;
        void *memory = ::mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        ::madvise(memory, m_length, MADV_HUGEPAGE);
        m_data = static_cast<char *>(memory);
    }
    ~Bytes() {
        if (m_data) ::munmap(m_data, m_length);
    }
    // Clears the source's pointer, so that only the new owner unmaps the memory.
    Bytes(Bytes &&other) noexcept : m_data(std::exchange(other.m_data, nullptr)), m_length(other.m_length) {}
    Bytes(const Bytes &) = delete;
    Bytes &operator=(const Bytes &) = delete;
    Bytes &operator=(Bytes &&) = delete;

    bool isValid() const { return m_data || m_length == 0; }
    // An empty file still yields a real address, m_empty, so the signing call gets a pointer that
    // isn't null along with its length of 0.
    char *data() { return m_data ? m_data : m_empty; }
    qint64 size() const { return qint64(m_length); }

private:
    char *m_data = nullptr;
    size_t m_length = 0;
    char m_empty[1] = {};
};

// The whole regular file at `path`, read with plain reads. Its size and time
// of change are taken when it is opened and checked again after the last read:
// a file that shrank, grew or was rewritten meanwhile is refused.
Bytes readWhole(const QString &path, const std::function<void(qint64)> &afterRead) {
    using SparkleService::SignError;
    // Non-blocking, so a named pipe can't hold the open; only a regular file goes on.
    OpenFile file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat opened {};
    // A directory can be opened for reading too; the S_ISREG test is what turns it away.
    if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) throw SignError(SignError::Kind::fileMissing);
    const qint64 length = opened.st_size;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Refuses before mapping anything: 4,194,304 pages of 4,096 bytes are 16 GiB, so a longer file
    // stops here. When sysconf can't tell (-1), the check is skipped and the mapping below
    // decides.
    if (pages > 0 && pageSize > 0 && length > qint64(pages) * pageSize) throw SignError(SignError::Kind::fileTooLarge);
    Bytes message(length);
    if (!message.isValid()) throw SignError(SignError::Kind::fileTooLarge);
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    qint64 done = 0;
    // A read may return less than asked, so done moves by what really arrived. With full reads a
    // 10 MiB file takes three rounds, and afterRead hears 4, 8 and 10 MiB. The bound on length
    // keeps a growing file from writing past the buffer.
    while (done < length) {
        const ssize_t n = ::read(file.fd, message.data() + done, size_t(std::min<qint64>(length - done, SparkleService::readChunkBytes)));
        // A signal interrupted the read before any byte came, so the same range is asked for
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw SignError(SignError::Kind::fileMissing);
        if (n == 0) throw SignError(SignError::Kind::fileChanged);   // it ended early: it shrank
        done += n;
        if (afterRead) afterRead(done);
    }
    // Tries for one byte past the expected end: getting one means the file grew. The fstat after
    // it catches a change of size or time that the reads themselves didn't reveal.
    char more = 0;
    ssize_t extra = 0;
    do {
        extra = ::read(file.fd, &more, 1);
    } while (extra < 0 && errno == EINTR);
    struct stat now {};
    if (extra != 0 || ::fstat(file.fd, &now) != 0 || !sameFile(opened, now)) throw SignError(SignError::Kind::fileChanged);
    return message;
}

// What the worker thread hands back: a signature or the failure.
using SignOutcome = std::variant<SparkleService::Signature, SparkleService::SignError::Kind>;

// Runs on the worker thread and turns a SignError into a plain value, which signInBackground
// throws again on its own side. Other exceptions aren't caught here.
SignOutcome signOutcome(const QString &filePath, const QString &privateKeyBase64) {
    try {
        return SparkleService::sign(filePath, privateKeyBase64);
    } catch (const SparkleService::SignError &error) {
        return error.kind();
    }
}

}

namespace SparkleService {

QString SignError::description() const {
    switch (m_kind) {
    case Kind::fileMissing: return QStringLiteral("Couldn't read the file at that path.");
    case Kind::keyMissing: return QStringLiteral("No private key saved. Generate or load one first.");
    case Kind::signingFailed: return QStringLiteral("Signing failed. The key may be malformed.");
    case Kind::fileChanged:
        return QStringLiteral("The file changed while it was being signed. Sign it again once nothing writes to it.");
    case Kind::fileTooLarge: return QStringLiteral("The file is too large to sign in this computer's memory.");
    }
    // Reached only by a value outside the enumeration; a new Kind needs its own case here and in
    // what().
    return {};
}

// Returns string literals, so nothing is allocated and the pointer stays valid after the exception
// is gone.
const char *SignError::what() const noexcept {
    switch (m_kind) {
    case Kind::fileMissing: return "fileMissing";
    case Kind::keyMissing: return "keyMissing";
    case Kind::signingFailed: return "signingFailed";
    case Kind::fileChanged: return "fileChanged";
    case Kind::fileTooLarge: return "fileTooLarge";
    }
    return "SignError";
}

// Accepts only the one canonical spelling of some bytes. "QQ==" and "QR==" both carry the byte
// 0x41, but encoding it again gives "QQ==", so the second is refused. Empty text passes as zero
// bytes; the length check in privateKeyFromRaw stops it later.
std::optional<QByteArray> decodeStrictBase64(const QString &text) {
    if (text.size() % 4 != 0) return std::nullopt;
    for (const QChar c : text) {
        // Must come before toLatin1, which would replace characters it can't hold and so hide what
        // the text really contained.
        if (c.unicode() > 0x7F) return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    // Qt accepts a missing fill; the canonical form must come back unchanged.
    if (base64(*result) != text) return std::nullopt;
    return std::move(*result);
}

// The raw private key is the 32-byte seed from which the public key can be computed again, as
// publicKeyFor does. Failures here are std::runtime_error, so a handler for SignError doesn't
// catch them.
KeyPair generateKeyPair() {
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) throw std::runtime_error("Ed25519 key generation failed");
    QByteArray raw(rawKeyLength, Qt::Uninitialized);
    size_t length = static_cast<size_t>(raw.size());
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char *>(raw.data()), &length) != 1) {
        throw std::runtime_error("Ed25519 key export failed");
    }
    return {base64(rawPublicKey(key.get())), base64(raw)};
}

std::optional<QString> publicKeyFor(const QString &privateKeyBase64) {
    const auto raw = decodeStrictBase64(privateKeyBase64);
    if (!raw) return std::nullopt;
    const Pkey key = privateKeyFromRaw(*raw);
    if (!key) return std::nullopt;
    const QByteArray publicRaw = rawPublicKey(key.get());
    if (publicRaw.isEmpty()) return std::nullopt;
    return base64(publicRaw);
}

bool isUsablePrivateKey(const QString &privateKeyBase64) { return publicKeyFor(privateKeyBase64).has_value(); }

// A malformed key text is reported as keyMissing, just like an empty one, and before the file is
// opened.
Signature sign(const QString &filePath, const QString &privateKeyBase64, const std::function<void(qint64)> &afterRead) {
    const auto raw = decodeStrictBase64(privateKeyBase64);
    if (!raw) throw SignError(SignError::Kind::keyMissing);
    const Pkey key = privateKeyFromRaw(*raw);
    if (!key) throw SignError(SignError::Kind::keyMissing);

    // Ed25519 hashes the whole message twice, so it is read into memory whole,
    // with plain reads: a mapping of a file that shrinks meanwhile would fault.
    auto message = readWhole(filePath, afterRead);
    const auto length = static_cast<size_t>(message.size());

    QByteArray signature(rawSignatureLength, Qt::Uninitialized);
    size_t signatureLength = static_cast<size_t>(signature.size());
    MdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 does its own hashing, so no digest is named, and OpenSSL takes the message in one
    // EVP_DigestSign call instead of piece by piece.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &signatureLength,
                       reinterpret_cast<const unsigned char *>(message.data()), length) != 1 ||
        signatureLength != static_cast<size_t>(rawSignatureLength)) {
        throw SignError(SignError::Kind::signingFailed);
    }
    return {base64(signature), static_cast<qint64>(length)};
}

// The parameters are taken by value because the coroutine outlives the call: references could
// dangle once it suspends.
QCoro::Task<Signature> signInBackground(QString filePath, QString privateKeyBase64) {
    const SignOutcome outcome = co_await QtConcurrent::run(OffThread::pool(), signOutcome, filePath, privateKeyBase64);
    if (const auto *kind = std::get_if<SignError::Kind>(&outcome)) throw SignError(*kind);
    co_return std::get<Signature>(outcome);
}

// The conversion to UTC is what makes the fixed "+0000" true: 10:05:07 at +01:00 is written as
// 09:05:07 +0000.
QString rfc822Date(const QDateTime &date) {
    return QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000");
}

QString escaped(const QString &text) {
    QString result = TextUnits::markupSafe(text);
    // The ampersand has to go first; replaced last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    result.replace(u'"', QStringLiteral("&quot;"));
    return result;
}

// For "a]]>b" the result is "a]]]]><![CDATA[>b": the first section ends after "a]]" and the second
// begins with ">b", so a parser joins them to the original text.
QString cdataContent(const QString &text) {
    QString result = TextUnits::markupSafe(text);
    result.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    return result;
}

// Values are joined with + and not filled in through arg(), so a "%1" inside a title or a link
// stays as it is. Without entries the result is a channel that has no items.
QString appcastXML(const QString &title, const QString &link, const QString &description,
                   const QList<AppcastEntry> &entries) {
    QString xml;
    const auto line = [&xml](int indent, const QString &content) {
        xml += QString(indent, u' ');
        xml += content;
        xml += u'\n';
    };
    line(0, QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>"));
    line(0, QStringLiteral("<rss version=\"2.0\" xmlns:sparkle=\"%1\">").arg(QLatin1StringView(xmlNamespace)));
    line(4, QStringLiteral("<channel>"));
    line(8, QStringLiteral("<title>") + escaped(title) + QStringLiteral("</title>"));
    line(8, QStringLiteral("<link>") + escaped(link) + QStringLiteral("</link>"));
    line(8, QStringLiteral("<description>") + escaped(description) + QStringLiteral("</description>"));
    line(8, QStringLiteral("<language>en</language>"));
    for (const auto &entry : entries) {
        line(8, QStringLiteral("<item>"));
        line(12, QStringLiteral("<title>Version ") + escaped(entry.shortVersion) + QStringLiteral("</title>"));
        // Inside CDATA the notes keep their HTML tags unescaped; only the end marker needs care.
        line(12, QStringLiteral("<description><![CDATA[") + cdataContent(entry.releaseNotes) +
                     QStringLiteral("]]></description>"));
        line(12, QStringLiteral("<pubDate>") + rfc822Date(entry.pubDate) + QStringLiteral("</pubDate>"));
        line(12, QStringLiteral("<sparkle:version>") + escaped(entry.version) + QStringLiteral("</sparkle:version>"));
        line(12, QStringLiteral("<sparkle:shortVersionString>") + escaped(entry.shortVersion) +
                     QStringLiteral("</sparkle:shortVersionString>"));
        line(12, QStringLiteral("<sparkle:minimumSystemVersion>") + escaped(entry.minimumSystemVersion) +
                     QStringLiteral("</sparkle:minimumSystemVersion>"));
        // The tag stays open over four lines. The indent of 23 is 12 plus the 11 characters of
        // "<enclosure ", which lines the attributes up.
        line(12, QStringLiteral("<enclosure url=\"") + escaped(entry.downloadURL) + u'"');
        line(23, QStringLiteral("length=\"") + QString::number(entry.fileLength) + u'"');
        line(23, QStringLiteral("type=\"application/octet-stream\""));
        line(23, QStringLiteral("sparkle:edSignature=\"") + escaped(entry.edSignature) + QStringLiteral("\" />"));
        line(8, QStringLiteral("</item>"));
    }
    line(4, QStringLiteral("</channel>"));
    xml += QStringLiteral("</rss>");
    return xml;
}

QCoro::Task<> savePrivateKey(QString privateKeyBase64, QString service) {
    const QString account = QString::fromLatin1(keychainAccount);
    const QByteArray bytes = privateKeyBase64.toUtf8();
    co_await Keychain::save(service, account, bytes);
}

QCoro::Task<std::optional<QByteArray>> readPrivateKey(QString service) {
    const QString account = QString::fromLatin1(keychainAccount);
    try {
        co_return co_await Keychain::read(service, account);
    } catch (const KeychainError &error) {
        // Only "not found" becomes an empty result. Any other failure goes on to the caller, who
        // must not take it for a missing key and overwrite one.
        if (!error.isNotFound()) throw;
    }
    co_return std::nullopt;
}

}
