#include "app/views/settings/ASCSettingsView.h"

#include "app/views/settings/SettingsForm.h"
#include "connect/ASCService.h"
#include "platform/TextUnits.h"
#include "ui/CredentialsStore.h"
#include "ui/SymbolIcon.h"
#include "ui/views/CredentialsEditing.h"
#include "ui/views/StatusLine.h"
#include "ui/views/TextStyle.h"
#include "platform/CountText.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <utility>

namespace {
const QList<QString ASCCredentials::*> draftParts{&ASCCredentials::issuerID, &ASCCredentials::keyID, &ASCCredentials::privateKeyPEM,
                                                  &ASCCredentials::vendorNumber};
}

QString ASCSettingsView::issuerIDProblem(const QString &text) { return ASCCredentials::issuerIDProblem(text); }
QString ASCSettingsView::keyIDProblem(const QString &text) { return ASCCredentials::keyIDProblem(text); }
QString ASCSettingsView::vendorNumberProblem(const QString &text) { return ASCCredentials::vendorNumberProblem(text); }

ASCSettingsView::~ASCSettingsView() {
    m_editing->commitNow();
    delete m_editing;
}

ASCSettingsView::ASCSettingsView(CredentialsStore &store, QUrl serviceUrl, QWidget *parent)
    : QWidget(parent), m_store(store), m_serviceUrl(std::move(serviceUrl)) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);

    auto *identifiers = form->addSection(
        QStringLiteral("Identifiers"),
        QStringLiteral("Get all three at appstoreconnect.apple.com \u2192 Users and Access \u2192 Integrations \u2192 "
                       "App Store Connect API."));
    // A grid rather than a form layout: the reason under a field wraps to as many lines as it
    // needs (a form layout gives a wrapping field the height of fewer lines than it takes).
    auto *fields = new QGridLayout;
    fields->setColumnStretch(1, 1);
    int rows = 0;
    auto field = [&](const char *label, const char *placeholder) {
        auto *edit = new QLineEdit;
        edit->setPlaceholderText(QString::fromLatin1(placeholder));
        auto *title = new QLabel(QString::fromLatin1(label));
        title->setBuddy(edit);
        fields->addWidget(title, rows, 0, Qt::AlignLeft | Qt::AlignVCenter);
        fields->addWidget(edit, rows++, 1);
        return edit;
    };
    // Why an identifier wasn't handed over, right below its field.
    auto problem = [&] {
        auto *line = new StatusLine;
        fields->addWidget(line, rows++, 1);
        return line;
    };
    m_issuer = field("Issuer ID", "00000000-0000-0000-0000-000000000000");
    m_issuerProblem = problem();
    m_keyID = field("Key ID", "ABC123XYZ4");
    m_keyIDProblem = problem();
    m_vendor = field("Vendor Number (for sales reports)", "89000000");
    m_vendorProblem = problem();
    identifiers->addLayout(fields);
    // Each keystroke edits the draft; the store gets the whole record once the
    // edit is finished, and only with identifiers that are well formed (see
    // commitDraft). Nothing is trimmed.
    m_editing = new CredentialsEditing(this, [this] { commitDraft(); });
    m_editing->setHeldBack({[this] { return notSaved(); }, [this] { fixHeldBack(); }, [this] { discardDraft(); }});
    for (auto [edit, part] : {std::pair{m_issuer, &ASCCredentials::issuerID}, std::pair{m_keyID, &ASCCredentials::keyID},
                              std::pair{m_vendor, &ASCCredentials::vendorNumber}}) {
        m_editing->watchField(edit);
        connect(edit, &QLineEdit::textEdited, this, [this, part](const QString &text) { editDraft(part, text); });
    }

    auto *key = form->addSection(QStringLiteral("Private key (.p8)"),
                                 QStringLiteral("Stored in the system keyring (service com.ulmora.Tolvaren, accessible after "
                                                "first unlock). Never sent anywhere."));
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_keyIcon = new QLabel;
    m_keyIcon->setFixedSize(16, 16);
    statusRow->addWidget(m_keyIcon);
    m_keyStatus = new QLabel;
    statusRow->addWidget(m_keyStatus, 1);
    key->addLayout(statusRow);
    m_keyPending = new StatusLine;
    key->addWidget(m_keyPending);
    auto *buttons = new QHBoxLayout;
    auto *load = m_load = new QPushButton(QStringLiteral("Load .p8 file\u2026"));
    m_clear = new QPushButton(SymbolIcon::icon(QStringLiteral("trash"), TextStyle::failure(palette())), QStringLiteral("Clear"));
    buttons->addWidget(load);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    key->addLayout(buttons);
    m_keyProblem = new StatusLine;
    key->addWidget(m_keyProblem);
    m_keychainProblem = new StatusLine;
    key->addWidget(m_keychainProblem);
    connect(load, &QPushButton::clicked, this, &ASCSettingsView::loadPrivateKey);
    connect(m_clear, &QPushButton::clicked, this, &ASCSettingsView::clearPrivateKey);

    auto *test = form->addSection();
    auto *testRow = new QHBoxLayout;
    m_test = new QPushButton(SymbolIcon::icon(QStringLiteral("antenna.radiowaves.left.and.right")), QStringLiteral("Test connection"));
    m_test->setDefault(true);
    m_test->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    testRow->addWidget(m_test, 0, Qt::AlignLeft | Qt::AlignTop);
    m_testStatus = new StatusLine;
    testRow->addWidget(m_testStatus, 1);
    test->addLayout(testRow);
    m_testBlocked = new StatusLine;
    test->addWidget(m_testBlocked);
    connect(m_test, &QPushButton::clicked, this, &ASCSettingsView::testConnection);
    form->finish();

    connect(&m_store, &CredentialsStore::credentialsChanged, this, [this] {
        // A test's answer is of the account it tested: another account's says nothing of this one.
        if (m_tested && !m_tested->isSameAccount(m_store.credentials())) {
            m_tested.reset();
            m_testStatus->clear();
        }
        takeStoredCredentials();
    });
    connect(&m_store, &CredentialsStore::vendorNumberChanged, this, &ASCSettingsView::takeStoredCredentials);
    connect(&m_store, &CredentialsStore::keychainErrorChanged, this, &ASCSettingsView::showCredentials);
    connect(&m_store, &CredentialsStore::loaded, this, &ASCSettingsView::takeStoredCredentials);
    m_store.retryIfReadFailed();
    takeStoredCredentials();
}

void ASCSettingsView::editDraft(QString ASCCredentials::*part, const QString &text) {
    m_draft.edit(part, text);
    m_editing->markEdited();
    // A reason on show follows the typing: it goes once the identifier is well formed.
    if (part == &ASCCredentials::issuerID && !m_issuerProblem->text().isEmpty())
        m_issuerProblem->setStatus(issuerIDProblem(text), StatusLine::Kind::failure);
    if (part == &ASCCredentials::keyID && !m_keyIDProblem->text().isEmpty())
        m_keyIDProblem->setStatus(keyIDProblem(text), StatusLine::Kind::failure);
    if (part == &ASCCredentials::vendorNumber && !m_vendorProblem->text().isEmpty())
        m_vendorProblem->setStatus(vendorNumberProblem(text), StatusLine::Kind::failure);
    showCredentials();
}

namespace {

// The identifier fields: their label and part of the record.
struct Identifier {
    const char *label;
    QString ASCCredentials::*part;
};
const Identifier identifiers[] = {{"Issuer ID", &ASCCredentials::issuerID},
                                  {"Key ID", &ASCCredentials::keyID},
                                  {"Vendor Number", &ASCCredentials::vendorNumber}};

}

StatusLine *ASCSettingsView::problemLine(QString ASCCredentials::*part) const {
    if (part == &ASCCredentials::issuerID) return m_issuerProblem;
    if (part == &ASCCredentials::keyID) return m_keyIDProblem;
    return m_vendorProblem;
}

QString ASCSettingsView::heldBackProblem(QString ASCCredentials::*part) const {
    // A value as stored that the form would refuse shows its reason, but holds
    // nothing back: the store keeps it, unused, until the user edits it.
    return m_draft.isEdited(part) ? problemLine(part)->text() : QString();
}

bool ASCSettingsView::isHeldBack() const {
    return std::any_of(std::begin(identifiers), std::end(identifiers), [this](const Identifier &field) {
        return !heldBackProblem(field.part).isEmpty();
    }) || !keyHeldBackText().isEmpty();
}

QString ASCSettingsView::keyIDOfFileName(const QString &path) {
    static const QRegularExpression name(QStringLiteral("^AuthKey_([A-Z0-9]{10})(?: ?\\(\\d+\\))?\\.p8$"));
    const auto match = name.match(QFileInfo(path).fileName());
    return match.hasMatch() ? match.captured(1) : QString();
}

QString ASCSettingsView::keyFileName() const {
    const auto &draft = m_draft.record();
    if (draft.privateKeyPEM.isEmpty()) return {};
    if (m_loadedKeyFile) return *m_loadedKeyFile;
    return draft.privateKeyPEM == m_store.stored().privateKeyPEM ? m_store.keyFileName() : QString();
}

QString ASCSettingsView::keyHeldBackText() const {
    const auto &draft = m_draft.record();
    // No key ID yet, or one the field refuses (its own line says why): nothing to match the key with.
    if (draft.privateKeyPEM.isEmpty() || draft.keyID.isEmpty() || !keyIDProblem(draft.keyID).isEmpty()) return {};
    const QString fileName = keyFileName();
    const QString namedKeyID = keyIDOfFileName(fileName);
    if (!namedKeyID.isEmpty()) {
        if (namedKeyID == draft.keyID) return {};
        return QStringLiteral("Not saved: this private key is the one of key ID %1 (its file is named %2), not of key ID %3. "
                              "Load the .p8 file of key ID %3, or correct the key ID.")
            .arg(namedKeyID, fileName, draft.keyID);
    }
    // A key loaded into the form goes with the key ID the form shows.
    if (m_loadedKeyFile) return {};
    // The stored key goes with the key ID it was saved with (one the form refuses was never used).
    const QString &storedKeyID = m_store.stored().keyID;
    if (storedKeyID.isEmpty() || !keyIDProblem(storedKeyID).isEmpty() || storedKeyID == draft.keyID) return {};
    return QStringLiteral("Not saved: key ID %1 needs its private key. Load its .p8 file (the same file again if it holds "
                          "that key), or put back key ID %2.")
        .arg(draft.keyID, storedKeyID);
}

QString ASCSettingsView::refusedAccountField() const {
    // An identifier as stored that the store leaves out (the form refuses it): the test would test nothing.
    const QStringList refused = m_store.refusedFields();
    for (const Identifier &field : identifiers) {
        const QString label = QString::fromLatin1(field.label);
        if (field.part != &ASCCredentials::vendorNumber && !m_draft.isEdited(field.part) && refused.contains(label)) return label;
    }
    return {};
}

bool ASCSettingsView::showProblems() {
    const auto &record = m_draft.record();
    for (const Identifier &field : identifiers)
        problemLine(field.part)->setStatus(ASCCredentials::problemOf(field.part, record.*field.part), StatusLine::Kind::failure);
    return !isHeldBack();
}

QStringList ASCSettingsView::notSaved() const {
    QStringList lines = m_draft.notSaved(
        m_store.stored(), {{QString::fromLatin1(identifiers[0].label), heldBackProblem(identifiers[0].part), identifiers[0].part},
                           {QString::fromLatin1(identifiers[1].label), heldBackProblem(identifiers[1].part), identifiers[1].part},
                           {QString::fromLatin1(identifiers[2].label), heldBackProblem(identifiers[2].part), identifiers[2].part}});
    const QString heldKey = keyHeldBackText();
    if (!heldKey.isEmpty()) lines.prepend(CredentialsEditing::problemLine(QStringLiteral("Private key"), heldKey));
    return lines;
}

void ASCSettingsView::fixHeldBack() {
    window()->activateWindow();
    for (auto [field, part] : {std::pair{m_issuer, &ASCCredentials::issuerID}, std::pair{m_keyID, &ASCCredentials::keyID},
                               std::pair{m_vendor, &ASCCredentials::vendorNumber}}) {
        if (heldBackProblem(part).isEmpty()) continue;
        field->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (keyHeldBackText().isEmpty()) return;
    // A key that names its key ID: most often the key ID was mistyped.
    if (!keyIDOfFileName(keyFileName()).isEmpty()) m_keyID->setFocus(Qt::OtherFocusReason);
    else m_load->setFocus(Qt::OtherFocusReason);
}

void ASCSettingsView::discardDraft() {
    m_loadedKeyFile.reset();
    m_draft.discard(m_store.stored(), draftParts);
    takeStoredCredentials();
}

void ASCSettingsView::takeStoredCredentials() {
    m_draft.follow(m_store.stored(), draftParts);
    // A stored identifier the form would refuse (an older version kept it with
    // a space) says why at once; nothing is sent with it (CredentialsStore::credentials).
    for (const Identifier &field : identifiers) {
        if (m_draft.isEdited(field.part)) continue;
        problemLine(field.part)->setStatus(ASCCredentials::problemOf(field.part, m_draft.record().*field.part), StatusLine::Kind::failure);
    }
    showCredentials();
}

void ASCSettingsView::commitDraft() {
    // However the edit ended (Enter, another tab, the window closed), a
    // half-typed identifier never reaches the store: every screen would send
    // it, with the rest of the old account. The draft stays, still edited,
    // and its field says why.
    if (!showProblems()) {
        m_editing->markEdited();
        showCredentials();
        return;
    }
    const std::optional<QString> fileName = std::exchange(m_loadedKeyFile, std::nullopt);
    m_store.setCredentials(m_draft.take(), fileName);
    takeStoredCredentials();
}

void ASCSettingsView::showCredentials() {
    const auto &record = m_draft.record();
    // Only fields whose text differs are rewritten, so typing keeps its cursor.
    for (auto [edit, text] : {std::pair{m_issuer, record.issuerID}, std::pair{m_keyID, record.keyID},
                              std::pair{m_vendor, record.vendorNumber}}) {
        if (edit->text() != text) edit->setText(text);
    }
    // The key line says what is stored; a key loaded and not yet handed over
    // says so below it, or in its place when no key is stored. A key held
    // back for its key ID says so in its place too.
    const QString &stored = m_store.credentials().privateKeyPEM;
    const QString missingKey = keyHeldBackText();
    const bool pendingAlone = stored.isEmpty() && !record.privateKeyPEM.isEmpty();
    if (!missingKey.isEmpty() || pendingAlone) {
        m_keyIcon->hide();
        m_keyStatus->hide();
    } else if (stored.isEmpty()) {
        m_keyIcon->hide();
        m_keyStatus->show();
        m_keyStatus->setText(QStringLiteral("No key loaded"));
        TextStyle::makeSecondary(m_keyStatus);
    } else {
        const QColor green = TextStyle::success(palette());
        m_keyIcon->setPixmap(SymbolIcon::icon(QStringLiteral("lock.shield.fill"), green).pixmap(16, 16));
        m_keyIcon->show();
        m_keyStatus->show();
        m_keyStatus->setText(QStringLiteral("Private key loaded (%1 bytes)").arg(stored.toUtf8().size()));
        TextStyle::setForeground(m_keyStatus, green);
    }
    if (!missingKey.isEmpty()) m_keyPending->setStatus(missingKey, StatusLine::Kind::failure);
    // A key loaded again for a changed key ID waits to be saved with it, even as the same text.
    else CredentialsEditing::showPendingKey(*m_keyPending, record.privateKeyPEM, m_loadedKeyFile ? QString() : stored, isHeldBack());
    m_clear->setVisible(!record.privateKeyPEM.isEmpty() || !stored.isEmpty());
    if (m_store.keychainError().isEmpty()) m_keychainProblem->clear();
    else m_keychainProblem->setStatus(m_store.keychainError(), StatusLine::Kind::failure);
    updateTestButton();
}

void ASCSettingsView::updateTestButton() {
    const QString refused = refusedAccountField();
    if (refused.isEmpty()) m_testBlocked->clear();
    else
        m_testBlocked->setStatus(QStringLiteral("Fix the %1 above to test the connection: the one saved isn't well formed, so "
                                                "nothing is sent with it.")
                                     .arg(refused),
                                 StatusLine::Kind::failure);
    m_test->setEnabled(m_draft.record().isComplete() && !isHeldBack() && refused.isEmpty() && !m_testing);
    m_test->setText(m_testing ? QStringLiteral("Testing\u2026") : QStringLiteral("Test connection"));
}

void ASCSettingsView::loadPrivateKey() {
    const auto path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Load .p8 file"), {},
        QStringLiteral("Private keys (*.p8);;Text files (*.txt *.pem);;All files (*)"));
    if (path.isEmpty()) return;
    loadPrivateKeyFrom(path);
}

void ASCSettingsView::loadPrivateKeyFrom(const QString &path) {
    m_keyProblem->clear();
    QFile file(path);
    if (QFileInfo(path).size() > maxKeyFileBytes) {
        m_keyProblem->setStatus(QStringLiteral("That file is too large to be a private key (over 64 KiB). Choose the "
                                               ".p8 file App Store Connect gave you."),
                                StatusLine::Kind::failure);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.read(maxKeyFileBytes + 1);
    if (bytes.size() > maxKeyFileBytes) return;   // grew while we looked
    const auto text = TextUnits::decodeUtf8Strict(bytes);
    if (!text) return;
    // Part of the draft: the identifiers that go with the new key may still be on their way.
    m_loadedKeyFile = QFileInfo(path).fileName();
    editDraft(&ASCCredentials::privateKeyPEM, *text);
}

void ASCSettingsView::clearPrivateKey() {
    m_keyProblem->clear();
    m_loadedKeyFile.reset();
    // Nothing can be signed without a key: the old account's data goes at once.
    editDraft(&ASCCredentials::privateKeyPEM, {});
    m_editing->commitNow();
    if (m_editing->isEdited()) {
        // An identifier being typed is held back, but the key goes all the same:
        // the store keeps its own identifiers, without a key.
        ASCCredentials stored = m_store.stored();
        stored.privateKeyPEM.clear();
        m_store.setCredentials(stored);
        takeStoredCredentials();
    }
    showCredentials();
}

void ASCSettingsView::commitEdits() { m_editing->commitNow(); }

void ASCSettingsView::testConnection() {
    m_editing->commitNow();   // the test is of what the form shows
    // Held back, the form shows other credentials than the store's: nothing to test yet.
    if (m_testing || m_editing->isEdited() || !m_store.credentials().isComplete()) return;
    m_testing = true;
    m_tested = m_store.credentials();
    m_testStatus->clear();
    updateTestButton();
    auto task = [](QPointer<ASCSettingsView> self, QUrl url, ASCCredentials credentials) -> QCoro::Task<> {
        ASCService service(url);   // a fresh client for this one test
        QString failure;
        qsizetype count = 0;
        try {
            count = (co_await service.listApps(credentials)).size();
        } catch (const ASCError &error) {
            failure = error.description();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self) co_return;   // the settings window closed meanwhile
        if (!self->m_tested || !self->m_tested->isSameAccount(credentials)) {
            // The account changed while the test ran: its answer is of no account shown.
        } else if (failure.isEmpty()) {
            self->m_testStatus->setStatus(count == 1 ? QStringLiteral("Connected. Found 1 app.")
                                                     : QStringLiteral("Connected. Found %1 apps.").arg(CountText::of(count)),
                                          StatusLine::Kind::success);
        } else {
            self->m_testStatus->setStatus(failure, StatusLine::Kind::failure);
        }
        self->m_testing = false;
        self->updateTestButton();
    };
    task(QPointer(this), m_serviceUrl, m_store.credentials());
}
