/*
 * Edits the address and model name of a local model server and tests the connection on request.
 * Edits are written to the settings as the user types, except an address that is not on this
 * computer, which is reported and not stored. The test works from the stored settings, not from
 * the fields: testConnection() notes the endpoint and starts the shared probe, and finishTest()
 * picks up the result when the probe reports that endpoint's key.
 */
#include "app/views/settings/OnDeviceModelSettingsView.h"

#include "ai/AIAvailability.h"
#include "ai/AIEndpoint.h"
#include "ai/AIKeys.h"
#include "app/views/settings/SettingsForm.h"
#include "platform/Defaults.h"
#include "ui/SymbolIcon.h"
#include "ui/views/StatusLine.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

OnDeviceModelSettingsView::OnDeviceModelSettingsView(Defaults &defaults, QWidget *parent)
    : QWidget(parent), m_defaults(defaults) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);

    auto *rows = form->addSection(
        QStringLiteral("On-device model"),
        QStringLiteral("Tolvaren writes with an OpenAI-compatible server running on this computer, for example a "
                       "llama.cpp server. Only addresses on this computer are accepted (localhost, 127.0.0.1 or ::1), "
                       "so nothing you write leaves this computer. Leave the model empty to use the first model the "
                       "server lists."));
    auto *fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_endpoint = new QLineEdit(defaults.stringValue(AIKeys::endpoint));
    m_endpoint->setPlaceholderText(AIKeys::endpoint.fallback);
    m_endpoint->setClearButtonEnabled(true);
    fields->addRow(QStringLiteral("Server address"), m_endpoint);
    m_model = new QLineEdit(defaults.read(AIKeys::model));
    m_model->setPlaceholderText(QStringLiteral("The first model the server lists"));
    m_model->setClearButtonEnabled(true);
    fields->addRow(QStringLiteral("Model"), m_model);
    rows->addLayout(fields);
    m_addressProblem = new StatusLine;
    rows->addWidget(m_addressProblem);

    auto *testRows = form->addSection();
    auto *row = new QHBoxLayout;
    m_test = new QPushButton(SymbolIcon::icon(QStringLiteral("antenna.radiowaves.left.and.right")),
                             QStringLiteral("Test connection"));
    m_test->setDefault(true);
    m_test->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(m_test, 0, Qt::AlignLeft | Qt::AlignTop);
    m_status = new StatusLine;
    row->addWidget(m_status, 1);
    testRows->addLayout(row);
    form->finish();

    // textEdited fires for the user's typing only, not for setText(), so filling a field from code
    // writes no setting.
    connect(m_endpoint, &QLineEdit::textEdited, this, &OnDeviceModelSettingsView::endpointEdited);
    // Blank text removes the key instead of storing an empty name, and surrounding spaces are
    // never stored.
    connect(m_model, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.trimmed().isEmpty()) m_defaults.remove(AIKeys::model);
        else m_defaults.setValue(AIKeys::model, text.trimmed());
    });
    connect(m_test, &QPushButton::clicked, this, &OnDeviceModelSettingsView::testConnection);
}

// Runs on each keystroke, so a half-typed address may show the problem line until the text becomes
// acceptable. Clearing the field removes the stored address, which puts the default back in use.
void OnDeviceModelSettingsView::endpointEdited(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        m_defaults.remove(AIKeys::endpoint);
        m_addressProblem->clear();
        return;
    }
    // Strict mode makes malformed text an invalid URL, where the tolerant default would try to
    // correct it.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!AIEndpoint::isLoopback(url)) {
        // Kept out of the settings: the stored address stays the last one on this computer.
        m_addressProblem->setStatus(
            QStringLiteral("Not saved: only http or https addresses on this computer are accepted (localhost, "
                           "127.0.0.1 or ::1). Tolvaren keeps using %1.")
                .arg(AIEndpoint::fromDefaults(m_defaults).baseUrl.toString()),
            StatusLine::Kind::failure);
        return;
    }
    m_addressProblem->clear();
    m_defaults.setValue(AIKeys::endpoint, trimmed);
}

// A non-empty m_testingKey means a test is running, and a second call then does nothing.
void OnDeviceModelSettingsView::testConnection() {
    if (!m_testingKey.isEmpty()) return;
    const auto endpoint = AIEndpoint::fromDefaults(m_defaults);
    // The settings can change while the test runs, so the endpoint is kept for finishTest() to
    // describe the one that was really tested.
    m_tested = endpoint;
    m_testingKey = endpoint.key();
    m_test->setEnabled(false);
    m_test->setText(QStringLiteral("Testing\u2026"));
    m_status->clear();
    // The probe is shared and outlives a single test, so each press would add another connection
    // and finishTest() would run several times per answer; UniqueConnection prevents that. It
    // works with a member function, not with a lambda. Connecting before start() means that even
    // an immediate answer is heard.
    auto &probe = AIAvailabilityProbe::shared();
    // The connection ends with this tab: a window closed meanwhile hears nothing.
    connect(&probe, &AIAvailabilityProbe::finished, this, &OnDeviceModelSettingsView::finishTest, Qt::UniqueConnection);
    probe.start(endpoint);
}

// The shared probe can also report endpoints that others asked about; those are skipped, and the
// button stays disabled until the awaited key arrives.
void OnDeviceModelSettingsView::finishTest(const QString &endpointKey) {
    if (endpointKey != m_testingKey) return;
    m_testingKey.clear();
    m_test->setEnabled(true);
    m_test->setText(QStringLiteral("Test connection"));
    const auto endpoint = m_tested;
    auto &probe = AIAvailabilityProbe::shared();
    // If the probe holds no result for this endpoint, a default-made availability stands in for
    // it.
    const auto availability = probe.cached(endpoint).value_or(AIAvailability());
    // The two known failures are recognised by rebuilding their reasons from the tested address
    // and model and comparing, so both must come from the tested endpoint and not from the current
    // settings. Other reasons are shown as the probe gives them.
    if (availability.isAvailable()) {
        m_status->setStatus(QStringLiteral("Connected. Tolvaren will use \u201c%1\u201d.").arg(probe.modelFor(endpoint)),
                            StatusLine::Kind::success);
    } else if (availability.reason() == AIAvailability::unreachableReason(endpoint.baseUrl)) {
        m_status->setStatus(QStringLiteral("Nothing answers at %1. Start the model server, or check the address.")
                                .arg(endpoint.baseUrl.toString()),
                            StatusLine::Kind::failure);
    } else if (availability.reason() == AIAvailability::modelMissingReason(endpoint.model)) {
        m_status->setStatus(QStringLiteral("The server answers, but not with the model \u201c%1\u201d. Check the "
                                           "model name, or leave it empty to use the server's first model.")
                                .arg(endpoint.model),
                            StatusLine::Kind::failure);
    } else {
        m_status->setStatus(availability.reason(), StatusLine::Kind::failure);
    }
}
