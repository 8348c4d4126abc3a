#include "app/views/settings/OnDeviceModelSettingsView.h"

#include "app/OnDeviceModelCheck.h"
#include "app/views/settings/SettingsForm.h"
#include "platform/Defaults.h"
#include "ui/StatusLine.h"
#include "ui/SymbolIcon.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {
const QString endpointKey = QStringLiteral("Tolvaren.AI.Endpoint");
const QString modelKey = QStringLiteral("Tolvaren.AI.Model");
}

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
    m_endpoint = new QLineEdit(defaults.stringValue(endpointKey));
    m_endpoint->setPlaceholderText(defaultAddress());
    m_endpoint->setClearButtonEnabled(true);
    fields->addRow(QStringLiteral("Server address"), m_endpoint);
    m_model = new QLineEdit(defaults.stringValue(modelKey));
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
    row->addWidget(m_test, 0, Qt::AlignTop);
    m_status = new StatusLine;
    row->addWidget(m_status, 1);
    testRows->addLayout(row);
    form->finish();

    connect(m_endpoint, &QLineEdit::textEdited, this, &OnDeviceModelSettingsView::endpointEdited);
    connect(m_model, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.trimmed().isEmpty()) m_defaults.remove(modelKey);
        else m_defaults.setValue(modelKey, text.trimmed());
    });
    connect(m_test, &QPushButton::clicked, this, &OnDeviceModelSettingsView::testConnection);
}

void OnDeviceModelSettingsView::endpointEdited(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        m_defaults.remove(endpointKey);
        m_addressProblem->clear();
        return;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!OnDeviceModelCheck::isLoopback(url)) {
        // Kept out of the settings: the stored address stays the last one on this computer.
        m_addressProblem->setStatus(QStringLiteral("Not saved: only http or https addresses on this computer are "
                                                   "accepted (localhost, 127.0.0.1 or ::1)."),
                                    StatusLine::Kind::failure);
        return;
    }
    m_addressProblem->clear();
    m_defaults.setValue(endpointKey, trimmed);
}

void OnDeviceModelSettingsView::testConnection() {
    if (m_testing) return;
    m_testing = true;
    m_test->setEnabled(false);
    m_test->setText(QStringLiteral("Testing\u2026"));
    m_status->clear();
    const QUrl url(m_defaults.stringValue(endpointKey, defaultAddress()));
    QPointer self(this);
    auto task = [](QPointer<OnDeviceModelSettingsView> self, std::shared_ptr<QNetworkAccessManager> network, QUrl url,
                   QString model) -> QCoro::Task<> {
        const auto outcome = co_await OnDeviceModelCheck::run(*network, url, model);
        if (!self) co_return;   // the settings window closed meanwhile
        self->m_status->setStatus(outcome.text, outcome.ok ? StatusLine::Kind::success : StatusLine::Kind::failure);
        self->m_testing = false;
        self->m_test->setEnabled(true);
        self->m_test->setText(QStringLiteral("Test connection"));
    };
    task(self, m_network, url, m_defaults.stringValue(modelKey));
}
