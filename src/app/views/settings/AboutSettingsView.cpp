/*
 * Builds a settings tab from three sections: identity facts with links, a checklist, and buttons
 * that open web pages. A checklist row pairs its title with a closure that tests one condition,
 * and no result is stored: refresh() and readiness() each run the closures anew. The constructor
 * fills m_rows, gives each row its labels, connects the change signals to refresh() and then calls
 * it once, so the labels are never shown blank. The closures refer to the credentials store and
 * the settings, so both have to outlive the view.
 */
#include "app/views/settings/AboutSettingsView.h"

#include "ai/AIEndpoint.h"
#include "ai/AIKeys.h"
#include "app/BuildNumber.h"
#include "app/views/settings/SettingsForm.h"
#include "platform/AppIdentity.h"
#include "platform/Defaults.h"
#include "ui/CredentialsStore.h"
#include "ui/SymbolIcon.h"
#include "ui/views/TextStyle.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <unistd.h>

// The order matters: refresh() writes through the icon and status pointers of every row, so it is
// connected and first called only after the loop has created those labels.
AboutSettingsView::AboutSettingsView(CredentialsStore &store, Defaults &defaults, CredentialsStatusHook searchAds,
                                     QWidget *parent)
    : QWidget(parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);

    auto *identity = form->addSection(QStringLiteral("Tolvaren"));
    auto *facts = new QFormLayout;
    // The version the AppStream data of the installed app names too.
    auto *version = new QLabel(versionString(QString::fromLatin1(AppIdentity::version), QString::fromLatin1(tolvarenBuildNumber)));
    version->setObjectName(QStringLiteral("version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    facts->addRow(QStringLiteral("Version"), version);
    facts->addRow(QStringLiteral("Bundle ID"), new QLabel(QString::fromLatin1(AppIdentity::id)));
    facts->addRow(QStringLiteral("Developer"), new QLabel(QStringLiteral("Ulmora")));
    identity->addLayout(facts);
    // Both values go into one arg() call, which fills the two places in a single pass. With
    // chained calls, a percent sequence in the encoded address, such as %2F, would be taken for
    // the second place marker. Full encoding keeps a quote in the address from ending the href,
    // and escaping keeps the text from being read as markup.
    auto link = [](const QString &text, const QUrl &url) {
        auto *label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString(QUrl::FullyEncoded), text.toHtmlEscaped()));
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        label->setOpenExternalLinks(true);
        return label;
    };
    // The visible text is only host and path; the link itself keeps the scheme.
    identity->addWidget(link(productPage().host() + productPage().path(), productPage()));
    identity->addWidget(link(QStringLiteral("Support email"), supportMail()));

    // Each entry gives title, optional flag and test; the two label pointers stay null until the
    // loop below. The keyring row needs the store loaded as well as free of errors, so it does not
    // pass before loading has ended. The Search Ads test checks that the hook holds a function
    // before calling it, because calling an empty std::function throws; without one the row reads
    // as optional.
    auto *readinessRows = form->addSection(QStringLiteral("Submission readiness"));
    // What holds for this app on Linux takes the place of the macOS bundle facts (sandbox,
    // hardened runtime, privacy manifest).
    m_rows = {
        {QStringLiteral("App Store Connect API key loaded"), false,
         [&store] { return store.credentials().isComplete(); }},
        {QStringLiteral("Apple Search Ads connected (optional)"), true,
         [searchAds] { return searchAds.isComplete && searchAds.isComplete(); }},
        {QStringLiteral("Runs without administrator rights"), false, [] { return ::geteuid() != 0; }},
        {QStringLiteral("Private keys kept in the system keyring"), false,
         [&store] { return store.isLoaded() && store.keychainError().isEmpty(); }},
        {QStringLiteral("On-device model stays on this computer"), false,
         [&defaults] { return AIEndpoint::fromDefaults(defaults).isLoopback(); }},
        {QStringLiteral("Native Linux app, on-device AI"), false, [] { return true; }},
    };
    // Taken by reference, since the labels are stored in the row itself. A copy would leave the
    // pointers in m_rows null.
    for (auto &row : m_rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        row.icon = new QLabel;
        row.icon->setFixedSize(16, 16);
        line->addWidget(row.icon);
        auto *title = new QLabel(row.title);
        line->addWidget(title, 1);
        row.status = new QLabel;
        row.status->setFont(TextStyle::caption());
        TextStyle::makeSecondary(row.status);
        line->addWidget(row.status);
        readinessRows->addLayout(line);
    }

    auto *help = form->addSection(QStringLiteral("Help"));
    auto *buttons = new QHBoxLayout;
    auto *site = new QPushButton(SymbolIcon::icon(QStringLiteral("globe")), QStringLiteral("Marketing site"));
    auto *changelog = new QPushButton(SymbolIcon::icon(QStringLiteral("doc.text")), QStringLiteral("Full changelog"));
    connect(site, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(productPage()); });
    connect(changelog, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(changelogPage()); });
    buttons->addWidget(site);
    buttons->addWidget(changelog);
    buttons->addStretch(1);
    help->addLayout(buttons);
    form->finish();

    connect(&store, &CredentialsStore::credentialsChanged, this, &AboutSettingsView::refresh);
    connect(&store, &CredentialsStore::keychainErrorChanged, this, &AboutSettingsView::refresh);
    connect(&store, &CredentialsStore::loaded, this, &AboutSettingsView::refresh);
    // Of the settings, only the model server's address feeds a row, so changes to other keys are
    // ignored.
    connect(&defaults, &Defaults::changed, this, [this](const QString &key) {
        if (key == AIKeys::endpoint.name) refresh();
    });
    // The hook may come without an observer, and then this row is only brought up to date when
    // something else triggers a refresh.
    if (searchAds.observe) searchAds.observe(this, [this] { refresh(); });
    refresh();
}

// An empty build number gives "1.2 (?)", and two empty parts give "? (?)".
QString AboutSettingsView::versionString(const QString &shortVersion, const QString &build) {
    const QString a = shortVersion.isEmpty() ? QStringLiteral("?") : shortVersion;
    const QString b = build.isEmpty() ? QStringLiteral("?") : build;
    return a + QStringLiteral(" (") + b + QLatin1Char(')');
}

QUrl AboutSettingsView::productPage() { return QUrl(QStringLiteral("https://ulmora.com/tolvaren")); }
QUrl AboutSettingsView::changelogPage() { return QUrl(QStringLiteral("https://ulmora.com/tolvaren/changelog.html")); }
QUrl AboutSettingsView::supportMail() { return QUrl(QStringLiteral("mailto:support@ulmora.com")); }

// Runs the tests at the time of the call instead of reading the labels. A passing test is looked
// at before the optional flag, so an optional row that passes counts as passes. refresh() chooses
// in the same order; change both together.
QList<QPair<QString, AboutSettingsView::RowState>> AboutSettingsView::readiness() const {
    QList<QPair<QString, RowState>> list;
    for (const auto &row : m_rows) {
        const auto state = row.passes() ? RowState::passes : row.optional ? RowState::optional : RowState::actionNeeded;
        list.append({row.title, state});
    }
    return list;
}

// Colours are taken from the current palette on each call and drawn into the icon's pixmap.
void AboutSettingsView::refresh() {
    for (auto &row : m_rows) {
        QString symbol, word;
        QColor colour;
        if (row.passes()) {
            symbol = QStringLiteral("checkmark.circle.fill");
            colour = TextStyle::success(palette());
            word = QStringLiteral("Yes");
        } else if (row.optional) {
            symbol = QStringLiteral("circle.dashed");
            colour = TextStyle::secondary(palette());
            word = QStringLiteral("Optional");
        } else {
            symbol = QStringLiteral("exclamationmark.triangle.fill");
            colour = TextStyle::warning(palette());
            word = QStringLiteral("Action needed");
        }
        row.icon->setPixmap(SymbolIcon::icon(symbol, colour).pixmap(16, 16));
        row.status->setText(word);
    }
}
