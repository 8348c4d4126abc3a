#include "analytics/views/AnalyticsScreen.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "ui/CredentialsStore.h"
#include "ui/views/GlassCard.h"
#include "ui/views/TextStyle.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

AnalyticsScreen::AnalyticsScreen(std::function<ASCCredentials()> credentials, QWidget *parent)
    : QWidget(parent), m_credentials(std::move(credentials)) {
    if (!m_credentials) connect(&CredentialsStore::shared(), &CredentialsStore::credentialsChanged, this, &AnalyticsScreen::scheduleRebuild);
}

AnalyticsScreen::~AnalyticsScreen() = default;

ASCCredentials AnalyticsScreen::credentials() const {
    return m_credentials ? m_credentials() : CredentialsStore::shared().credentials();
}

void AnalyticsScreen::addSections(QVBoxLayout *column, int spacing) {
    auto *sections = new QWidget(this);
    m_sections = new QVBoxLayout(sections);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(spacing);
    column->addWidget(sections);
    column->addStretch(1);
}

void AnalyticsScreen::scheduleRebuild() {
    if (m_rebuildPending) return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

void AnalyticsScreen::rebuild() {
    rebuildSections();
    AnalyticsWidgets::showItems(m_sections);
}

void AnalyticsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    QPointer<AnalyticsScreen> self(this);
    const auto start = [self] {
        if (self) QCoro::connect(self->firstLoad(), self.data(), [] {});
    };
    if (m_credentials || CredentialsStore::shared().isLoaded()) {
        start();
        return;
    }
    // The key arrives from the keyring a moment after start-up.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&CredentialsStore::shared(), &CredentialsStore::loaded, this, [connection, start] {
        QObject::disconnect(*connection);
        start();
    });
}

GlassCard *AnalyticsScreen::noticeCard(const QString &objectName, const QString &symbol, const QString &text, QWidget *trailing) {
    using namespace AnalyticsWidgets;
    auto *notice = card(20, 0, this);
    notice->setObjectName(objectName);
    QWidget *line = iconText(symbol, text, TextStyle::body(), Tint::orange(), notice);
    if (!trailing) {
        notice->contentLayout()->addWidget(line);
        return notice;
    }
    auto *row = new QHBoxLayout;
    row->addWidget(line, 1);
    trailing->setParent(notice);
    row->addWidget(trailing, 0, Qt::AlignTop);
    notice->contentLayout()->addLayout(row);
    return notice;
}
