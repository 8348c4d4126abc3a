/*
 * Builds the site editor screen and keeps it in step with the SiteStudioModel it owns. User
 * actions go to the model as calls; the model answers with signals, and these run sync() for the
 * picked site and its cards, or syncState() for status, both of which work through the refresh
 * callbacks gathered in m_refresh and m_refreshState. Dialogs and the file manager are handed to
 * the model as callbacks, so it can ask for them in the middle of an export. The widgets must be
 * built before the first sync, and pending edits are flushed before anything is torn down.
 */
#include "site/views/SiteStudioView.h"
#include "ui/views/QuestionBox.h"

#include "site/views/SiteWidgets.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/ShellRegistry.h"
#include "ui/views/FeatureHeader.h"
#include "ui/views/GlassCard.h"
#include "ui/views/ProjectPickerBar.h"
#include "ui/views/TextStyle.h"
#include "ui/SymbolIcon.h"
#include "platform/CountText.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {
// Shows the folder selected in the file manager; without one on the bus, opens its parent folder.
void revealInFileManager(const QString &path, QObject *context) {
    // The call is asynchronous with a limit of 3000 ms, so a slow or absent file manager never
    // freezes the window.
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("/org/freedesktop/FileManager1"),
                                               QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and then a startup id, so the plain path has to become a file
    // URL first.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Both the watcher and the connection hang on `context`: if that goes before the reply
    // arrives, the callback is dropped with it.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 3000), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [path](QDBusPendingCallWatcher *finished) {
        // A timeout counts as an error too. For "/home/me/site" the fallback opens "/home/me",
        // with nothing selected.
        if (finished->isError()) QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        finished->deleteLater();
    });
}
}

namespace {
// Only the clock comes from the environment; the other options keep their defaults.
SiteStudioModel::Options fromEnvironment(const ScreenEnvironment &environment) {
    SiteStudioModel::Options options;
    options.clock = environment.clock;
    return options;
}
}

// The store is dereferenced at once, so the environment must hold one that outlives this view.
SiteStudioView::SiteStudioView(const ScreenEnvironment &environment, QWidget *parent)
    : SiteStudioView(*environment.store, fromEnvironment(environment), parent) {}

SiteStudioView::SiteStudioView(ObjectStore &store, SiteStudioModel::Options options, QWidget *parent)
    : BackgroundGradient(parent), m_model(std::make_unique<SiteStudioModel>(store, std::move(options))) {
    // The callbacks capture this view. That holds because the view owns the model that keeps them,
    // so they can't outlive it by much more than its own teardown.
    SiteStudioModel::Seams seams;
    seams.revealFolder = [this](const QString &folder) { revealInFileManager(folder, this); };
    seams.chooseExportFolder = [this](const QString &suggestedName) -> std::optional<QString> {
        QFileDialog dialog(this, QStringLiteral("Export site folder"), QDir::homePath() + QLatin1Char('/') + suggestedName);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // With AcceptSave, AnyFile lets the user type the name of a folder that doesn't exist yet;
        // a directory mode would insist on an existing one.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
        dialog.selectFile(suggestedName);
        // Nothing is returned on cancel, which the model can tell apart from a chosen path.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first();
    };
    seams.chooseAnotherFolder = [this](const QString &folder) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Choose another folder?"),
                        QStringLiteral("\u201c%1\u201d already holds files that aren't an earlier export of a site, so "
                                       "it won't be replaced. Choose another folder or a new name.")
                            .arg(QDir(folder).dirName()),
                        QMessageBox::Cancel, this);
        QuestionBox::fit(&box);
        // The clicked button is compared by pointer after exec(), since exec() returns no standard
        // code for a button added with its own text. Escape and closing the window count as
        // Cancel, so the answer is then false.
        auto *again = box.addButton(QStringLiteral("Choose Another\u2026"), QMessageBox::AcceptRole);
        box.setDefaultButton(again);
        box.exec();
        return box.clickedButton() == again;
    };
    m_model->setSeams(std::move(seams));
    // Three outcomes: true deletes the entries, false keeps them, and no value calls off the
    // deletion of the site as well. setDeleteQuestion() can replace this dialog.
    m_askDelete = [this](const SiteProject &site, qsizetype entries) -> std::optional<bool> {
        // One entry gets its own wording without a number. In the other, both markers are filled
        // in a single arg() call, so a site whose name contains "%2" still shows as written.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Delete its posts and pages too?"),
                        entries == 1 ? QStringLiteral("\u201c%1\u201d has a blog post or documentation page. Delete it "
                                                      "with the site, or keep it in the store?")
                                           .arg(site.name)
                                     : QStringLiteral("\u201c%1\u201d has %2 blog posts and documentation pages. Delete "
                                                      "them with the site, or keep them in the store?")
                                           .arg(site.name, CountText::of(entries)),
                        QMessageBox::Cancel, this);
        QuestionBox::fit(&box);
        auto *remove = box.addButton(QStringLiteral("Delete Them"), QMessageBox::DestructiveRole);
        auto *keep = box.addButton(QStringLiteral("Keep Them"), QMessageBox::AcceptRole);
        // Enter picks the choice that loses no posts or pages.
        box.setDefaultButton(keep);
        box.exec();
        if (box.clickedButton() == remove) return true;
        if (box.clickedButton() == keep) return false;
        return std::nullopt;
    };
    m_watch = new CredentialsWatch(m_model->credentialsStore(), this);
    // Must come before the connections and the first sync: sync() uses the picker, the card
    // column, the empty state and the cards without checking that they exist.
    build();
    connect(m_model.get(), &SiteStudioModel::projectsChanged, this, &SiteStudioView::sync);
    connect(m_model.get(), &SiteStudioModel::sourcesChanged, this, &SiteStudioView::sync);
    connect(m_model.get(), &SiteStudioModel::stateChanged, this, &SiteStudioView::syncState);
    connect(m_watch, &CredentialsWatch::changed, this, &SiteStudioView::syncState);
    connect(m_watch, &CredentialsWatch::dropDue, m_model.get(), &SiteStudioModel::clearASCApps);
    // The load is a coroutine; tying it to this view means its completion callback is skipped once
    // the view is gone.
    connect(m_watch, &CredentialsWatch::loadDue, this, [this] { QCoro::connect(m_model->loadASCApps(), this, [] {}); });
    // Signals sent before the connections were made are lost, so both refreshes run once by hand.
    sync();
    syncState();
}

// The model is a member and dies after this body but before the child widgets, which the base
// class deletes; the order of the steps here follows from that.
SiteStudioView::~SiteStudioView() {
    // What is pending is written while the cards still exist; then the model speaks to nobody.
    m_model->edits().flush();
    // Comes after the flush, so that signals raised by it are still handled, while none raised
    // during the model's own destruction reach a half-destroyed view.
    m_model->disconnect(this);
}

void SiteStudioView::build() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that is always there keeps the column's width the same when cards appear or
    // disappear.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new FeatureHeader(
        QStringLiteral("Site Studio"),
        QStringLiteral("Auto-build a marketing site from your metadata, icon, and screenshots. Static HTML, zero "
                       "dependencies, includes a privacy policy."),
        QStringLiteral("globe"), content));

    m_picker = new ProjectPickerBar(QStringLiteral("Site"), content);
    // The picker reads time from the model's clock, so a clock passed in the options governs both.
    m_picker->setNow([this] { return m_model->clock().now(); });
    column->addWidget(m_picker);
    connect(m_picker, &ProjectPickerBar::selectedIDChanged, this, [this](const PersistentId &id) { m_model->setSelectedID(id); });
    connect(m_picker, &ProjectPickerBar::newRequested, this, [this] { m_model->newSite(); });
    connect(m_picker, &ProjectPickerBar::duplicateRequested, this, [this] { m_model->duplicateSelected(); });
    // Rename and delete go by the id of the entry they were asked for, which needn't be the site
    // now shown.
    connect(m_picker, &ProjectPickerBar::renameRequested, this,
            [this](const ProjectListEntry &item, const QString &name) { m_model->rename(item.id, name); });
    connect(m_picker, &ProjectPickerBar::deleteRequested, this,
            [this](const ProjectListEntry &item) { requestDelete(item.id); });

    m_cardsColumn = new QWidget(content);
    auto *cards = new QVBoxLayout(m_cardsColumn);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    // Maximum stops the column at its preferred height; spare room in a tall window goes to the
    // stretch at the end instead of pulling the cards apart.
    m_cardsColumn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_cardsColumn);
    // The order of these calls is the order on screen. The titles are also lookup keys, and sync()
    // finds three of the cards by the exact text.
    addCard(buildPortfolioCard(), QStringLiteral("Portfolio site"));
    addCard(buildSourcesCard(), QStringLiteral("Sources"));
    addCard(buildThemeCard(), QStringLiteral("Theme"));
    addCard(buildCallToActionCard(), QStringLiteral("Call-to-action style"));
    addCard(buildContactCard(), QStringLiteral("Contact + links"));
    addCard(buildEntriesCard(true), QStringLiteral("Blog"));
    addCard(buildEntriesCard(false), QStringLiteral("Documentation"));
    addCard(buildTestimonialsCard(), QStringLiteral("Reviews testimonials"));
    addCard(buildPrivacyCard(), QStringLiteral("Privacy policy + What's New"));
    addCard(buildBuildCard(), QStringLiteral("Build & preview"));

    // The empty state and the card column share one layout; sync() shows one and hides the other.
    m_empty = buildEmptyState();
    column->addWidget(m_empty);
    column->addStretch(1);
}

// Registers the card under its title and appends it to the column. Titles must be unique: a second
// card with the same one would take over the lookup while both stayed on screen.
void SiteStudioView::addCard(GlassCard *card, const QString &title) {
    card->setParent(m_cardsColumn);
    card->setObjectName(title);
    m_cards.insert(title, card);
    m_cardsColumn->layout()->addWidget(card);
}

QWidget *SiteStudioView::buildEmptyState() {
    auto *card = SiteWidgets::card(this);
    card->setMinimumHeight(280);
    auto *layout = card->contentLayout();
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignCenter);
    auto *symbol = new QLabel(card);
    symbol->setPixmap(SymbolIcon::icon(QStringLiteral("globe"), TextStyle::accent(palette())).pixmap(48, 48));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);
    auto *title = new QLabel(QStringLiteral("No sites yet"), card);
    title->setFont(TextStyle::headline());
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *create = new QPushButton(QStringLiteral("Create one"), card);
    create->setDefault(true);
    connect(create, &QPushButton::clicked, this, [this] { m_model->newSite(); });
    layout->addWidget(create, 0, Qt::AlignHCenter);
    return card;
}

// The selection is ensured on the first show, not in the constructor, so a screen that is never
// opened leaves it alone. Later shows keep whatever the user has picked.
void SiteStudioView::showEvent(QShowEvent *event) {
    BackgroundGradient::showEvent(event);
    if (m_shownOnce) return;
    m_shownOnce = true;
    m_model->ensureSelection();
}

void SiteStudioView::sync() {
    m_picker->setProjects(m_model->projects());
    const auto site = m_model->selectedProject();
    m_picker->setSelectedID(site ? std::optional(site->id) : std::nullopt);
    m_cardsColumn->setVisible(site.has_value());
    m_empty->setVisible(!site.has_value());
    // The card callbacks need a site, so with none selected they don't run and the hidden cards
    // keep their last values.
    if (!site) return;
    // A portfolio site does without these three cards. value() gives null for an unknown title, so
    // a title changed in build() has to change here too.
    m_cards.value(QStringLiteral("Sources"))->setVisible(!site->isPortfolio);
    m_cards.value(QStringLiteral("Reviews testimonials"))->setVisible(!site->isPortfolio);
    m_cards.value(QStringLiteral("Privacy policy + What's New"))->setVisible(!site->isPortfolio);
    // This runs after each project or source change, including those the user's own typing causes,
    // so a callback must set its widgets without writing back to the model.
    for (const auto &refresh : m_refresh) refresh(*site);
}

// These callbacks take no site and run even when none is selected.
void SiteStudioView::syncState() {
    for (const auto &refresh : m_refreshState) refresh();
}

// Deletes a site after settling what happens to its entries. An unknown id does nothing, and a
// site without entries is deleted with no question asked.
void SiteStudioView::requestDelete(PersistentId id) {
    const auto site = m_model->project(id);
    if (!site) return;
    const auto entries = m_model->attachedEntryCount(id);
    bool withEntries = false;
    if (entries > 0) {
        const auto answer = m_askDelete(*site, entries);
        // This tests whether there is an answer, not what it says. With 3 entries and "Keep Them"
        // the answer holds false, so the deletion goes ahead with withEntries false; only a cancel
        // stops here.
        if (!answer) return;
        withEntries = *answer;
    }
    m_model->deleteSite(id, withEntries);
}

void SiteStudioView::preview() {
    const auto site = m_model->selectedProject();
    // A request made during a running build is dropped, not queued. exportSite() has the same
    // guard, so the two can't overlap.
    if (!site || m_model->isBuilding()) return;
    QCoro::connect(m_model->buildSite(site->id, true), this, [] {});
}

void SiteStudioView::exportSite() {
    const auto site = m_model->selectedProject();
    if (!site || m_model->isBuilding()) return;
    // The false flag is all that separates an export from a preview.
    QCoro::connect(m_model->buildSite(site->id, false), this, [] {});
}
