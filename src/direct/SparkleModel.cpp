/*
 * Keeps one stored configuration record for the release feed and drives the signing key's life in
 * the keyring, the signing of a release file and the building and saving of the feed's XML. A
 * release must be signed before an appcast can be generated, since the signature and length kept
 * in the record go into the entry. Keyring and signing work runs in coroutines that can outlive
 * the model, so they hold a QPointer to it and check that before touching members again after an
 * await. Outcomes reach the screen through the status text and changed().
 */
#include "direct/SparkleModel.h"

#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/TextUnits.h"
#include "store/ObjectStore.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>

SparkleModel::SparkleModel(ObjectStore *store, Options options, QObject *parent)
    : QObject(parent), m_store(store), m_options(std::move(options)) {
    // Settled once here, so the later reads and saves of the key use the same keyring service.
    if (m_options.keychainService.isEmpty()) m_options.keychainService = Keychain::appService();
    loadConfig();
}

QDateTime SparkleModel::now() const { return (m_options.clock ? *m_options.clock : Clock::system()).now(); }

// Takes the first record found, or inserts a default one so later saves have a record to update.
// Without a store the model works on its default configuration in memory.
void SparkleModel::loadConfig() {
    if (!m_store) return;
    const auto first = m_store->fetch(Query<SparkleConfig>().limit(1));
    if (!first.isEmpty()) {
        m_config = first.first();
        return;
    }
    m_config = SparkleConfig{};
    m_store->insert(m_config);   // a failing save keeps the record in memory for this screen
}

void SparkleModel::saveConfig() {
    if (m_store) m_store->save(m_config);
    emit changed();
}

void SparkleModel::setStatus(const QString &text) {
    m_status = text;
    emit changed();
}

// Drops the freshly generated pair, private key text included, from the model; the keyring's copy
// is untouched.
void SparkleModel::dismissGenerated() {
    if (!m_generated) return;
    m_generated.reset();
    emit changed();
}

// The member pointer lets one setter serve the record's QString fields. An equal value returns
// early, so it neither moves updatedAt nor causes a save or a signal.
void SparkleModel::setField(QString SparkleConfig::*field, const QString &value) {
    if (m_config.*field == value) return;
    m_config.*field = value;
    m_config.updatedAt = now();
    saveConfig();
}

// Looks for the current signature and length as text in the last XML; with a length of 1234 it
// searches for length="1234". Either one missing means the release was signed again since. Edits
// to other fields, such as the version or notes, don't count as stale, nor does a record with no
// appcast or no signature.
bool SparkleModel::isAppcastStale() const {
    if (m_config.lastAppcastXML.isEmpty() || m_config.edSignature.isEmpty()) return false;
    const QString enclosure = QStringLiteral("sparkle:edSignature=\"%1\"").arg(SparkleService::escaped(m_config.edSignature));
    const QString length = QStringLiteral("length=\"%1\"").arg(m_config.fileLength);
    return !m_config.lastAppcastXML.contains(enclosure) || !m_config.lastAppcastXML.contains(length);
}

QString SparkleModel::plistSnippet() const {
    if (!m_publicKey) return {};
    return QStringLiteral("<key>SUPublicEDKey</key>\n<string>%1</string>").arg(*m_publicKey);
}

// Reads the private key from the keyring and derives the public key from it, ending in one of four
// states: read failed, none, unusable or usable.
QCoro::Task<> SparkleModel::refreshPublicKey() {
    QPointer<SparkleModel> self(this);
    // Numbers each call so that only the newest may write its result. If calls 1 and 2 overlap,
    // call 1 finds the counter at 2 when it resumes and leaves without a change.
    const int generation = ++m_refreshGeneration;
    std::optional<QByteArray> bytes;
    QString failure;
    try {
        bytes = co_await SparkleService::readPrivateKey(m_options.keychainService);
    } catch (const KeychainError &error) {
        failure = error.description();
    }
    // The pointer is tested first because the counter is a member and can't be read once the model
    // is gone.
    if (!self || generation != m_refreshGeneration) co_return;
    m_publicKey.reset();
    m_keyReadError.clear();
    if (!failure.isEmpty()) {
        m_keyState = KeyState::readFailed;
        m_keyReadError = QStringLiteral("Couldn't read the signing key from the system keyring: ") + failure;
    } else if (!bytes) {
        m_keyState = KeyState::none;
    } else {
        const auto text = TextUnits::decodeUtf8Strict(*bytes);
        m_publicKey = text ? SparkleService::publicKeyFor(*text) : std::nullopt;
        m_keyState = m_publicKey ? KeyState::usable : KeyState::unusable;
    }
    // The stored hint changes only when a usable key differs from it, so a missing or unreadable
    // key leaves the last known public key in the record.
    if (m_publicKey && m_config.publicKeyHint != *m_publicKey) {
        m_config.publicKeyHint = *m_publicKey;
        saveConfig();
    }
    emit changed();
}

QCoro::Task<> SparkleModel::generateKey() {
    QPointer<SparkleModel> self(this);
    const auto pair = SparkleService::generateKeyPair();
    // A counter and not a flag, because a generation and an import may overlap and the first to
    // finish must not end the other's busy state.
    ++m_keyWork;
    emit changed();
    QString failure;
    try {
        co_await SparkleService::savePrivateKey(pair.privateKeyBase64, m_options.keychainService);
    } catch (const KeychainError &error) {
        failure = error.description();
    }
    if (!self) co_return;
    --m_keyWork;
    if (!failure.isEmpty()) {
        setStatus(QStringLiteral("Couldn't save key: ") + failure);
        co_return;
    }
    // Set only after the keyring took the key, so the screen doesn't offer a pair whose save
    // failed.
    m_generated = pair;
    co_await refreshPublicKey();
    if (!self) co_return;
    setStatus(QStringLiteral("Key generated and saved to the system keyring. Make a secure backup of the private key."));
}

// The path and the callback are taken by value because the coroutine still needs them after the
// caller's own objects may be gone.
QCoro::Task<> SparkleModel::importPrivateKey(QString path, std::function<bool()> confirmReplace) {
    QPointer<SparkleModel> self(this);
    QFile file(path);
    // A key text is 44 characters; anything far larger is no key file.
    constexpr qint64 maxKeyFileSize = 64 * 1024;
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) co_return;
    // One byte over the limit is requested so that an oversized file shows: 65537 bytes read is
    // more than 65536 and is refused below, without loading the rest.
    const QByteArray bytes = file.read(maxKeyFileSize + 1);
    if (file.error() != QFileDevice::NoError) co_return;
    const auto decoded = TextUnits::decodeUtf8Strict(bytes);
    if (!decoded) co_return;
    // Key files often end in a line feed; trimming keeps that from failing the check and from
    // being saved with the key.
    const QString text = decoded->trimmed();
    if (bytes.size() > maxKeyFileSize || !SparkleService::isUsablePrivateKey(text)) {
        setStatus(QStringLiteral("Import failed: The file doesn't hold an Ed25519 private key "
                                 "(the Base64 text of 32 bytes)."));
        co_return;
    }
    // Asked for any state but none, so a key that is unusable or couldn't be read isn't replaced
    // unasked either. An empty callback means no question.
    if (m_keyState != KeyState::none && confirmReplace && !confirmReplace()) co_return;
    // The callback runs code outside the model, which may be deleted by the time it returns.
    if (!self) co_return;
    ++m_keyWork;
    emit changed();
    QString failure;
    try {
        co_await SparkleService::savePrivateKey(text, m_options.keychainService);
    } catch (const KeychainError &error) {
        failure = error.description();
    }
    if (!self) co_return;
    --m_keyWork;
    if (!failure.isEmpty()) {
        setStatus(QStringLiteral("Import failed: ") + failure);
        co_return;
    }
    co_await refreshPublicKey();
    if (!self) co_return;
    setStatus(QStringLiteral("Imported and saved private key."));
}

QCoro::Task<> SparkleModel::signRelease(QString path) {
    // One signing at a time for each model; the flag is set before the first await, so a second
    // call made during the wait returns here.
    if (m_signing) co_return;
    QPointer<SparkleModel> self(this);
    m_signing = true;
    emit changed();
    QString failure;
    std::optional<SparkleService::Signature> result;
    try {
        const auto stored = co_await SparkleService::readPrivateKey(m_options.keychainService);
        const auto text = stored ? TextUnits::decodeUtf8Strict(*stored) : std::nullopt;
        // No stored key and one that isn't valid UTF-8 are reported the same way, as a missing
        // key.
        if (!text) throw SparkleService::SignError(SparkleService::SignError::Kind::keyMissing);
        result = co_await SparkleService::signInBackground(path, *text);
    } catch (const SparkleService::SignError &error) {
        failure = error.description();
    } catch (const KeychainError &error) {
        failure = error.description();
    }
    if (!self) co_return;
    m_signing = false;
    if (!result) {
        setStatus(QStringLiteral("Signing failed: ") + failure);
        co_return;
    }
    // Signature and length describe the same file and change together; isAppcastStale() compares
    // both with the XML.
    m_config.edSignature = result->signature;
    m_config.fileLength = result->length;
    m_config.updatedAt = now();
    // Saved directly and not through saveConfig(), since setStatus() below already emits
    // changed().
    if (m_store) m_store->save(m_config);
    setStatus(QStringLiteral("Signed %1 (%2 bytes).").arg(QFileInfo(path).fileName(), QLocale().toString(result->length)));
}

// Does nothing without a signature. The feed is built with this single entry, and the new XML
// replaces the previous one in the record.
void SparkleModel::generateAppcast() {
    if (m_config.edSignature.isEmpty()) return;
    SparkleService::AppcastEntry entry{m_config.version,     m_config.shortVersion, m_config.minimumSystemVersion,
                                       m_config.releaseNotes, m_config.downloadURL,  m_config.fileLength,
                                       m_config.edSignature,  now()};
    m_config.lastAppcastXML =
        SparkleService::appcastXML(m_config.feedTitle, m_config.feedLink, m_config.feedDescription, {entry});
    m_config.updatedAt = now();
    if (m_store) m_store->save(m_config);
    setStatus(QStringLiteral("Appcast.xml generated."));
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves an
// existing file at the path as it was. The conditions run in order, and the first failure supplies
// the error text.
void SparkleModel::saveAppcast(const QString &path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_config.lastAppcastXML.toUtf8()) < 0 || !file.commit()) {
        setStatus(QStringLiteral("Couldn't save %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
        return;
    }
    setStatus(QStringLiteral("Saved %1.").arg(QFileInfo(path).fileName()));
}
