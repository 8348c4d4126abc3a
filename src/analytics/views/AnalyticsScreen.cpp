/*
 * Gives the analytics screens their common frame: where credentials come from, when loading starts
 * and how the sections are redrawn. Credentials come from a given function or from a store
 * followed by a watch; the constructor settles which, and later methods branch on it. The watch's
 * signals lead to startLoad or scheduleRebuild, which folds several changes into one rebuild.
 * addSections has to run before the first rebuild, as it creates the layout that rebuild works on.
 */
#include "analytics/views/AnalyticsScreen.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "ui/CredentialsStore.h"
#include "ui/views/GlassCard.h"
#include "ui/views/FocusRing.h"
#include "ui/views/TextStyle.h"
#include "ui/views/WrappingLabel.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>


AnalyticsScreen::AnalyticsScreen(std::function<ASCCredentials()> credentials, CredentialsStore *store, QWidget *parent,
                                 CredentialsWatch::Follows follows)
    : QWidget(parent), m_credentials(std::move(credentials)) {
    // With a given function neither store nor watch is set up, so the methods below check before
    // using them.
    if (m_credentials) return;
    m_store = store ? store : &CredentialsStore::shared();
    m_watch = new CredentialsWatch(*m_store, this, CredentialsWatch::Loads::everyShow, follows);
    connect(m_watch, &CredentialsWatch::changed, this, &AnalyticsScreen::scheduleRebuild);
    // The account is dropped at once and only the redraw is put off, so the rebuild finds it
    // already dropped.
    connect(m_watch, &CredentialsWatch::dropDue, this, [this] {
        dropAccount();
        scheduleRebuild();
    });
    connect(m_watch, &CredentialsWatch::loadDue, this, &AnalyticsScreen::startLoad);
}

AnalyticsScreen::~AnalyticsScreen() = default;

ASCCredentials AnalyticsScreen::credentials() const { return m_credentials ? m_credentials() : m_store->credentials(); }

QStringList AnalyticsScreen::refusedFields() const { return m_credentials ? QStringList() : m_store->refusedFields(); }

// Without a watch there is no keyring to wait for, so the answer is only ready or missing.
CredentialsWatch::State AnalyticsScreen::credentialsState() const {
    if (m_watch) return m_watch->state();
    return credentials().isComplete() ? CredentialsWatch::State::ready : CredentialsWatch::State::missing;
}

QString AnalyticsScreen::keyringError() const { return m_watch ? m_watch->keyringError() : QString(); }

void AnalyticsScreen::addSections(QVBoxLayout *column, int spacing) {
    // The sections get a widget of their own, so rebuild can tell whether the focus lies in them.
    auto *sections = new QWidget(this);
    m_sections = new QVBoxLayout(sections);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(spacing);
    column->addWidget(sections);
    column->addStretch(1);
}

// Changes that arrive before the timer fires share one rebuild. The flag is cleared before
// rebuilding, so a change made during it schedules another.
void AnalyticsScreen::scheduleRebuild() {
    if (m_rebuildPending) return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

namespace {

// Where `widget` stands inside `root`: from `root` down, each step's class,
// name and place among its siblings of that class and name.
QStringList placeOf(const QWidget *widget, const QWidget *root) {
    QStringList steps;
    for (const QWidget *step = widget; step && step != root; step = step->parentWidget()) {
        int index = 0;
        if (const QObject *parent = step->parent())
            for (const QObject *sibling : parent->children()) {
                if (sibling == step) break;
                // Only siblings of the same class and name count, so a label added before a button
                // doesn't move the button's place. The third unnamed QPushButton gives
                // "QPushButton##2".
                if (sibling->metaObject() == step->metaObject() && sibling->objectName() == step->objectName()) ++index;
            }
        steps.prepend(QStringLiteral("%1#%2#%3").arg(QString::fromLatin1(step->metaObject()->className()), step->objectName()).arg(index));
    }
    return steps;
}

// Compares each descendant's path with the one noted; null when the new sections have nothing in
// that place.
QWidget *widgetAt(const QStringList &place, QWidget *root) {
    for (QWidget *widget : root->findChildren<QWidget *>())
        if (placeOf(widget, root) == place) return widget;
    return nullptr;
}

}

void AnalyticsScreen::rebuild() {
    QWidget *sections = m_sections->parentWidget();
    // The window's focus widget is known even while the window isn't active, so a rebuild in the
    // background keeps the place too.
    QWidget *focus = window()->focusWidget();
    // The focus held in the sections, or held on the screen for a control that was disabled (a Refresh that runs).
    const bool inSections = focus && sections->isAncestorOf(focus);
    const QStringList place = inSections ? placeOf(focus, sections) : focus == this ? m_focusWaits : QStringList();
    // Place and mark are read before rebuildSections, after which the old widget may be gone and
    // `focus` must not be used.
    const bool marked = inSections && FocusRing::marksWhenFocused(focus);
    // Cleared after its copy was taken: if the focus has moved elsewhere meanwhile, the waiting
    // place is forgotten.
    m_focusWaits.clear();
    rebuildSections();
    AnalyticsWidgets::showItems(m_sections);
    if (place.isEmpty()) return;
    QWidget *again = widgetAt(place, sections);
    if (again && again->isVisible() && again->isEnabled()) {
        if (marked) FocusRing::markWhenFocused(again);
        again->setFocus(Qt::OtherFocusReason);
    } else if (isVisible()) {
        // Not the sidebar, where Qt would hand it (Down there switches screens): the screen takes no key,
        // and a control disabled in its place takes the focus back once it is enabled again.
        if (again) m_focusWaits = place;
        setFocus(Qt::OtherFocusReason);
    }
}

void AnalyticsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Given credentials load at each showing; stored ones when their watch says so.
    if (!m_watch && !event->spontaneous()) startLoad();
}

// Returns without waiting for the load to finish; its completion needs nothing further here, hence
// the empty callback.
void AnalyticsScreen::startLoad() { QCoro::connect(firstLoad(), this, [] {}); }

GlassCard *AnalyticsScreen::noticeCard(const QString &objectName, const QString &symbol, const QString &text, QWidget *trailing) {
    using namespace AnalyticsWidgets;
    auto *notice = card(20, 0, this);
    notice->setObjectName(objectName);
    QWidget *line = iconText(symbol, text, TextStyle::body(), Tint::orange(), notice);
    if (auto *words = line->findChild<WrappingLabel *>()) words->setObjectName(QStringLiteral("noticeText"));
    if (!trailing) {
        notice->contentLayout()->addWidget(line);
        return notice;
    }
    auto *row = new QHBoxLayout;
    row->addWidget(line, 1);
    // The card becomes the parent of the trailing widget, so the two are destroyed together.
    trailing->setParent(notice);
    row->addWidget(trailing, 0, Qt::AlignTop);
    notice->contentLayout()->addLayout(row);
    return notice;
}
