#include "ads/views/SearchAdsView.h"

#include "ads/CampaignPlanner.h"
#include "ads/SearchAdsCredentialsStore.h"
#include "ads/SearchAdsModel.h"
#include "ads/views/CampaignPlannerCard.h"
#include "ads/views/SearchAdsDashboardView.h"
#include "ai/AIService.h"
#include "platform/TextUnits.h"
#include "search/views/ViewHelpers.h"
#include "ui/BackgroundGradient.h"
#include "ui/CredentialsWatch.h"
#include "ui/FeatureHeader.h"
#include "ui/GlassCard.h"
#include "ui/StatusLine.h"
#include "ui/views/CredentialsEditing.h"
#include "ui/views/RetryRow.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>

using namespace SearchViews;

namespace {
// The draft's parts in the order of the fields, then the key.
const QList<QString SearchAdsCredentials::*> draftParts{&SearchAdsCredentials::orgID, &SearchAdsCredentials::clientID,
                                                        &SearchAdsCredentials::teamID, &SearchAdsCredentials::keyID,
                                                        &SearchAdsCredentials::privateKeyPEM};
constexpr int keyPart = 4;
}

SearchAdsView::SearchAdsView(QWidget *parent) : SearchAdsView(Options{}, parent) {}

SearchAdsView::SearchAdsView(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)),
      m_store(m_options.store ? m_options.store : &SearchAdsCredentialsStore::shared()) {
    const Clock &clock = m_options.clock ? *m_options.clock : Clock::system();
    m_model = new SearchAdsModel(m_options.endpoints, clock, this);
    m_ai = m_options.aiEndpoint ? new AIService(*m_options.aiEndpoint, this) : new AIService(this);
    m_planner = new CampaignPlanner(*m_ai, this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *background = new BackgroundGradient;
    scroll->setWidget(background);
    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    column->addWidget(new FeatureHeader(QStringLiteral("Apple Search Ads"),
                                        QStringLiteral("Connect to the Search Ads Campaign Management API and monitor your campaigns."),
                                        QStringLiteral("magnifyingglass.circle.fill")));
    column->addWidget(buildConnectionCard());

    m_statusRow = new QWidget;
    auto *statusLine = new QHBoxLayout(m_statusRow);
    statusLine->setContentsMargins(0, 0, 0, 0);
    const QColor orange = tintColor(Tint::Orange, palette());
    statusLine->addWidget(iconLabel(QStringLiteral("info.circle.fill"), orange, 16), 0, Qt::AlignTop);
    m_statusText = textLabel({}, TextStyle::body());
    m_statusText->setWordWrap(true);
    m_statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyle::setForeground(m_statusText, orange);
    statusLine->addWidget(m_statusText, 1);
    // A failed load offers to try again beside its reason.
    m_retry = RetryRow::button(m_statusRow);
    connect(m_retry, &QPushButton::clicked, this, &SearchAdsView::reloadCampaigns);
    statusLine->addWidget(m_retry, 0, Qt::AlignTop);
    column->addWidget(m_statusRow);

    m_plannerCard = new CampaignPlannerCard(*m_planner);
    column->addWidget(m_plannerCard);
    m_dashboard = new SearchAdsDashboardView(*m_model, [this] { return m_store->credentials(); });
    column->addWidget(m_dashboard);
    column->addWidget(SearchAdsDashboardView::buildGuideCard());
    column->addStretch(1);

    m_draft.follow(m_store->credentials(), draftParts);
    connect(m_store, &SearchAdsCredentialsStore::credentialsChanged, this, &SearchAdsView::takeStoredCredentials);
    connect(m_store, &SearchAdsCredentialsStore::loaded, this, &SearchAdsView::takeStoredCredentials);
    connect(m_store, &SearchAdsCredentialsStore::keychainErrorChanged, this, &SearchAdsView::showCredentials);
    connect(m_model, &SearchAdsModel::statusChanged, this, &SearchAdsView::showStatus);
    connect(m_model, &SearchAdsModel::loadingChanged, this, &SearchAdsView::updateButtons);
    connect(m_model, &SearchAdsModel::loadingChanged, this, &SearchAdsView::showDashboard);
    connect(m_model, &SearchAdsModel::campaignsChanged, this, &SearchAdsView::showDashboard);
    // The campaigns load once the key is read and the screen shows, and again for other credentials.
    m_watch = new CredentialsWatch(*m_store, this);
    connect(m_watch, &CredentialsWatch::changed, this, &SearchAdsView::showCredentials);
    connect(m_watch, &CredentialsWatch::dropDue, this, &SearchAdsView::dropAccount);
    connect(m_watch, &CredentialsWatch::loadDue, this, &SearchAdsView::reloadCampaigns);
    m_store->retryIfReadFailed();
    showCredentials();
    showStatus();
}

SearchAdsView::~SearchAdsView() {
    // A load that is still running finishes against its model, which goes once it is idle.
    if (m_model->isBusy()) {
        m_model->setParent(nullptr);
        auto *model = m_model;
        connect(model, &SearchAdsModel::idle, model, &QObject::deleteLater);
    }
}

GlassCard *SearchAdsView::buildConnectionCard() {
    auto *card = new GlassCard(20);
    auto *stack = card->contentLayout();
    stack->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(QStringLiteral("key.fill"), TextStyle::accent(palette()), 16));
    header->addWidget(textLabel(QStringLiteral("Credentials"), TextStyle::headline()));
    header->addStretch(1);
    m_chevron = new QToolButton;
    m_chevron->setAutoRaise(true);
    m_chevron->setToolTip(QStringLiteral("Show or hide the credentials"));
    connect(m_chevron, &QToolButton::clicked, this, &SearchAdsView::toggleCredentials);
    header->addWidget(m_chevron);
    stack->addLayout(header);

    m_form = new QWidget;
    auto *formColumn = new QVBoxLayout(m_form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(10);
    auto *fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const std::pair<const char *, const char *> rows[] = {{"Org ID (numeric)", "12345"},
                                                          {"Client ID", "SEARCHADS.xxxxxxxx-..."},
                                                          {"Team ID", "SEARCHADS.xxxxxxxx-..."},
                                                          {"Key ID", "ABC123XYZ4"}};
    for (int i = 0; i < 4; ++i) {
        m_fields[i] = new QLineEdit;
        m_fields[i]->setPlaceholderText(QString::fromLatin1(rows[i].second));
        fields->addRow(QString::fromLatin1(rows[i].first), m_fields[i]);
        // Why the identifier wasn't handed over, right below its field.
        m_fieldProblems[i] = new StatusLine;
        fields->addRow(QString(), m_fieldProblems[i]);
        connect(m_fields[i], &QLineEdit::textEdited, this, [this, i](const QString &text) { editField(i, text); });
    }
    formColumn->addLayout(fields);
    // The fields and the key edit a draft; the store gets the whole record once the edit is finished.
    m_editing = new CredentialsEditing(m_form, [this] { commitDraft(); });
    m_editing->setHeldBack({[this] { return notSaved(); }, [this] { fixHeldBack(); }, [this] { discardDraft(); }});
    for (auto *field : m_fields) m_editing->watchField(field);

    auto *keyRow = new QHBoxLayout;
    keyRow->setSpacing(6);
    m_keyIcon = iconLabel(QStringLiteral("lock.shield.fill"), TextStyle::success(palette()), 16);
    keyRow->addWidget(m_keyIcon);
    m_keyLine = textLabel({}, TextStyle::body());
    keyRow->addWidget(m_keyLine, 1);
    formColumn->addLayout(keyRow);
    m_keyPending = new StatusLine;
    formColumn->addWidget(m_keyPending);
    auto *keyButtons = new QHBoxLayout;
    m_loadKey = new QPushButton(QStringLiteral("Load .pem file\u2026"));
    m_clearKey = new QPushButton(QStringLiteral("Clear"));
    tintButton(m_clearKey, TextStyle::failure(palette()));
    connect(m_loadKey, &QPushButton::clicked, this, &SearchAdsView::loadKeyFile);
    connect(m_clearKey, &QPushButton::clicked, this, &SearchAdsView::clearKey);
    keyButtons->addWidget(m_loadKey);
    keyButtons->addWidget(m_clearKey);
    keyButtons->addStretch(1);
    formColumn->addLayout(keyButtons);
    m_keyProblem = new StatusLine;
    formColumn->addWidget(m_keyProblem);
    stack->addWidget(m_form);

    m_actionRow = new QWidget;
    auto *actions = new QHBoxLayout(m_actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    m_test = new QPushButton(SymbolIcon::icon(QStringLiteral("antenna.radiowaves.left.and.right")), QStringLiteral("Test connection"));
    makeProminent(m_test);
    connect(m_test, &QPushButton::clicked, this, &SearchAdsView::runConnectionTest);
    actions->addWidget(m_test);
    m_testStatus = textLabel({}, TextStyle::callout());
    m_testStatus->setWordWrap(true);
    m_testStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_testStatus->hide();
    actions->addWidget(m_testStatus, 1);
    actions->addStretch(0);
    m_reload = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("Reload campaigns"));
    connect(m_reload, &QPushButton::clicked, this, &SearchAdsView::reloadCampaigns);
    actions->addWidget(m_reload);
    stack->addWidget(m_actionRow);
    return card;
}

void SearchAdsView::dropAccount() {
    // The campaigns, reports, status and test result of the credentials that have gone.
    ++m_drops;
    m_testStatus->clear();
    m_testStatus->hide();
    m_model->clear();
    showStatus();
}


void SearchAdsView::editField(int index, const QString &text) { editDraft(index, text); }

QString SearchAdsView::identifierProblem(int field, const QString &text) {
    if (text.isEmpty()) return {};
    switch (field) {
    case 0:
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) return {};
        return QStringLiteral("Not saved: an Org ID is a number, digits only, as in 12345.");
    case 1:
    case 2: {
        static const QString prefix = QStringLiteral("SEARCHADS.");
        if (text.startsWith(prefix) && TextUnits::isUuid(QStringView(text).mid(prefix.size()))) return {};
        return QStringLiteral("Not saved: a %1 is SEARCHADS. followed by a UUID with no spaces, as in "
                              "SEARCHADS.00000000-0000-0000-0000-000000000000.")
            .arg(field == 1 ? QStringLiteral("Client ID") : QStringLiteral("Team ID"));
    }
    default:
        return {};   // key IDs come in more than one form
    }
}

bool SearchAdsView::isHeldBack() const {
    return std::any_of(std::begin(m_fieldProblems), std::end(m_fieldProblems), [](StatusLine *line) { return !line->text().isEmpty(); });
}

QStringList SearchAdsView::notSaved() const {
    const auto field = [this](int i, const QString &label) {
        return CredentialsDraft<SearchAdsCredentials>::Field{label, m_fieldProblems[i]->text(), draftParts[i]};
    };
    return m_draft.notSaved(m_store->credentials(), {field(0, QStringLiteral("Org ID")), field(1, QStringLiteral("Client ID")),
                                                     field(2, QStringLiteral("Team ID")), field(3, QStringLiteral("Key ID"))});
}

void SearchAdsView::fixHeldBack() {
    if (!m_showCreds) toggleCredentials();
    for (int i = 0; i < 4; ++i) {
        if (m_fieldProblems[i]->text().isEmpty()) continue;
        window()->activateWindow();
        m_fields[i]->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void SearchAdsView::discardDraft() {
    m_draft.discard(m_store->credentials(), draftParts);
    for (auto *line : m_fieldProblems) line->clear();
    showCredentials();
}

bool SearchAdsView::showProblems() {
    bool wellFormed = true;
    for (int i = 0; i < 4; ++i) {
        const QString problem = identifierProblem(i, m_draft.record().*draftParts[i]);
        m_fieldProblems[i]->setStatus(problem, StatusLine::Kind::failure);
        wellFormed = wellFormed && problem.isEmpty();
    }
    return wellFormed;
}

void SearchAdsView::editDraft(int part, const QString &text) {
    m_draft.edit(draftParts[part], text);
    m_editing->markEdited();
    // A reason on show follows the typing: it goes once the identifier is well formed.
    if (part < 4 && !m_fieldProblems[part]->text().isEmpty())
        m_fieldProblems[part]->setStatus(identifierProblem(part, text), StatusLine::Kind::failure);
    showCredentials();
}

void SearchAdsView::takeStoredCredentials() {
    m_draft.follow(m_store->credentials(), draftParts);
    showCredentials();
}

void SearchAdsView::commitDraft() {
    // However the edit ended (Enter, the test button, another screen), a
    // half-typed identifier never reaches the store, where every request would
    // use it. The draft stays, still edited, and its field says why.
    if (!showProblems()) {
        m_editing->markEdited();
        showCredentials();
        return;
    }
    m_store->setCredentials(m_draft.take());
    takeStoredCredentials();
}

void SearchAdsView::commitEdits() { m_editing->commitNow(); }

void SearchAdsView::showCredentials() {
    const auto &record = m_draft.record();
    const QString texts[] = {record.orgID, record.clientID, record.teamID, record.keyID};
    // Only fields whose text differs are rewritten, so typing keeps its cursor.
    for (int i = 0; i < 4; ++i) {
        if (m_fields[i]->text() != texts[i]) m_fields[i]->setText(texts[i]);
    }
    // The key line says what is stored; a key loaded and not yet handed over says so below it.
    const QString stored = m_store->credentials().privateKeyPEM;
    if (stored.isEmpty()) {
        m_keyIcon->hide();
        // A saved key the keyring hasn't handed over yet is loading, not missing.
        m_keyLine->setText(m_watch && m_watch->isReading() ? CredentialsWatch::readingText() : QStringLiteral("No key loaded"));
        TextStyle::makeSecondary(m_keyLine);
    } else {
        m_keyIcon->show();
        m_keyLine->setText(QStringLiteral("Private key loaded (%1 bytes)").arg(stored.toUtf8().size()));
        TextStyle::setForeground(m_keyLine, TextStyle::success(palette()));
    }
    CredentialsEditing::showPendingKey(*m_keyPending, record.privateKeyPEM, stored, isHeldBack());
    m_clearKey->setVisible(!record.privateKeyPEM.isEmpty() || !stored.isEmpty());
    if (!m_store->keychainError().isEmpty()) m_keyProblem->setStatus(m_store->keychainError(), StatusLine::Kind::failure);
    else if (m_keyProblem->kind() != StatusLine::Kind::warning) m_keyProblem->clear();
    // The figures are those of the credentials in use, not of the ones being typed.
    showDashboard();
    updateButtons();
}

// With complete credentials; the dashboard itself shows no figure or empty line of a list it
// hasn't read, so after a failed load only the status line, its Retry and the controls say anything.
void SearchAdsView::showDashboard() { m_dashboard->setVisible(m_store->credentials().isComplete()); }

void SearchAdsView::showStatus() {
    const QString status = m_model->status();
    // A failed connection test that says the very same beside its button (the
    // load's failure, met again) is said there only.
    const bool saidByTest = !status.isEmpty() && m_testStatus->text() == status && m_testStatus->isVisibleTo(this);
    m_statusText->setText(status);
    m_statusRow->setVisible(!status.isEmpty() && !saidByTest);
    m_retry->setVisible(m_model->loadFailed() && m_store->credentials().isComplete());
}

void SearchAdsView::updateButtons() {
    const bool complete = m_store->credentials().isComplete();
    const bool draftComplete = m_draft.record().isComplete();
    m_chevron->setIcon(SymbolIcon::icon(m_showCreds ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down")));
    m_form->setVisible(m_showCreds);
    m_actionRow->setVisible(m_showCreds);
    m_test->setEnabled(draftComplete && !m_testing);   // the test writes the draft first
    m_test->setText(m_testing ? QStringLiteral("Testing\u2026") : QStringLiteral("Test connection"));
    m_reload->setVisible(complete);
    m_reload->setEnabled(!m_model->isLoading());
    m_reload->setText(m_model->isLoading() ? QStringLiteral("Loading\u2026") : QStringLiteral("Reload campaigns"));
}

void SearchAdsView::toggleCredentials() {
    // Folding the card leaves the form: a held-back draft asks first.
    if (m_showCreds && !m_editing->mayLeave([this] { toggleCredentials(); })) return;
    m_showCreds = !m_showCreds;
    updateButtons();
    showStatus();   // a folded form hides its test result: the status line then says it
}

void SearchAdsView::reloadCampaigns() {
    QCoro::connect(m_model->loadCampaigns(m_store->credentials()), m_model, [] {});
}

void SearchAdsView::runConnectionTest() {
    m_editing->commitNow();   // the test is of what the form shows
    if (m_testing || !m_store->credentials().isComplete() || !showProblems()) return;
    m_testing = true;
    m_testStatus->clear();
    m_testStatus->hide();
    showStatus();
    updateButtons();
    auto task = [](QPointer<SearchAdsView> self, QPointer<SearchAdsModel> model, SearchAdsCredentials credentials) -> QCoro::Task<> {
        const int drops = self->m_drops;
        const QString result = co_await model->testConnection(credentials);
        if (!self || !model) co_return;
        if (drops != self->m_drops) {
            // The credentials it tested have gone meanwhile.
            self->m_testing = false;
            self->updateButtons();
            co_return;
        }
        const bool connected = result.startsWith(QStringLiteral("Connected"));
        TextStyle::setForeground(self->m_testStatus, connected ? TextStyle::success(self->palette()) : TextStyle::failure(self->palette()));
        self->m_testStatus->setText(result);
        self->m_testStatus->show();
        self->showStatus();
        if (connected) {
            // The campaigns and reports load before the test button comes back.
            co_await model->loadCampaigns(self->m_store->credentials());
            if (!self) co_return;
        }
        self->m_testing = false;
        self->updateButtons();
    };
    task(QPointer(this), QPointer(m_model), m_store->credentials());
}

void SearchAdsView::loadKeyFile() {
    const auto path = QFileDialog::getOpenFileName(this, QStringLiteral("Load .pem file"), {},
                                                   QStringLiteral("Private keys (*.pem *.p8);;Text files (*.txt);;All files (*)"));
    if (!path.isEmpty()) loadKeyFileFrom(path);
}

void SearchAdsView::loadKeyFileFrom(const QString &path) {
    m_keyProblem->clear();
    if (QFileInfo(path).size() > maxKeyFileBytes) {
        m_keyProblem->setStatus(QStringLiteral("That file is too large to be a private key (over 64 KiB). Choose the .pem "
                                               "file that holds your Search Ads private key."),
                                StatusLine::Kind::warning);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.read(maxKeyFileBytes + 1);
    if (bytes.size() > maxKeyFileBytes) return;   // grew while we looked
    const auto text = TextUnits::decodeUtf8Strict(bytes);
    if (!text) return;
    // Part of the draft: the identifiers that go with the new key may still be on their way.
    editDraft(keyPart, *text);
}

void SearchAdsView::clearKey() {
    m_keyProblem->clear();
    // Nothing can be signed without a key: the old account's campaigns go at once.
    editDraft(keyPart, {});
    m_editing->commitNow();
    if (m_editing->isEdited()) {
        // An identifier being typed is held back, but the key goes all the same:
        // the store keeps its own identifiers, without a key.
        SearchAdsCredentials stored = m_store->credentials();
        stored.privateKeyPEM.clear();
        m_store->setCredentials(stored);
        takeStoredCredentials();
    }
    showCredentials();
}
