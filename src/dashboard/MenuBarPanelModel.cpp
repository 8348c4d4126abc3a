/*
 * Keeps a snapshot of project counts and checklist progress, and turns it and the live sales
 * figures into short display strings. The constructor fills the snapshot through reload(), which
 * runs again when the store reports a change to one of the types counted here, and changed() then
 * tells listeners to read the getters again. createProject() leaves the counts alone; they move
 * with the next reload(). The static text functions keep no figures and work from their arguments.
 */
#include "dashboard/MenuBarPanelModel.h"

#include "dashboard/DashboardModel.h"
#include "platform/CountText.h"
#include "platform/RelativeDate.h"
#include "store/Models.h"
#include "store/ObjectStore.h"
#include "ui/LiveStatsModel.h"

#include <algorithm>
#include <cmath>

MenuBarPanelModel::MenuBarPanelModel(ObjectStore &store, QObject *parent) : QObject(parent), m_store(store) {
    // The store is held by reference and must outlive this model. Passing `this` as context ends
    // the connection when the model is destroyed.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        // A type newly counted in reload() must be added here too, or its figure stays stale until
        // one of the listed types changes.
        if (type == ModelType::ScreenshotProject || type == ModelType::IconProject || type == ModelType::PromoGraphicProject ||
            type == ModelType::MetadataDraft || type == ModelType::ChecklistItem)
            reload();
    });
    reload();
}

void MenuBarPanelModel::reload() {
    m_screenshots = m_store.fetch<ScreenshotProject>().size();
    m_icons = m_store.fetch<IconProject>().size();
    m_promos = m_store.fetch<PromoGraphicProject>().size();
    m_drafts = m_store.fetch<MetadataDraft>().size();
    m_progress = launchProgress(m_store.fetch<ChecklistItem>());
    // Emitted once every field is set, so a slot that reads several getters sees one consistent
    // set. It fires even when no figure moved.
    Q_EMIT changed();
}

QString MenuBarPanelModel::newProjectName(ProjectKind kind) const {
    switch (kind) {
    case ProjectKind::screenshot: return QStringLiteral("Screenshot %1").arg(m_screenshots + 1);
    case ProjectKind::icon: return QStringLiteral("Icon %1").arg(m_icons + 1);
    case ProjectKind::promo: return QStringLiteral("Promo %1").arg(m_promos + 1);
    }
    return {};
}

std::optional<StoreError> MenuBarPanelModel::createProject(ProjectKind kind) {
    // Named before the insert, so the new project isn't in its own number: with two icons counted
    // it becomes "Icon 3".
    const QString name = newProjectName(kind);
    switch (kind) {
    case ProjectKind::screenshot: {
        auto project = ScreenshotProject::create(name);
        return m_store.insert(project);
    }
    case ProjectKind::icon: {
        auto project = IconProject::create(name);
        return m_store.insert(project);
    }
    case ProjectKind::promo: {
        auto project = PromoGraphicProject::create(name);
        return m_store.insert(project);
    }
    }
    return std::nullopt;
}

double MenuBarPanelModel::launchProgress(const QList<ChecklistItem> &items) {
    // Without this an empty list would divide 0.0 by 0.0 and give NaN.
    if (items.isEmpty()) return 0;
    const auto done = std::count_if(items.begin(), items.end(), [](const ChecklistItem &item) { return item.isDone; });
    return double(done) / double(items.size());
}

// Truncating keeps "100%" for a finished list: 199 of 200 is 99.5 and shows as 99%.
QString MenuBarPanelModel::progressText(double progress) { return CountText::percent(std::trunc(progress * 100)); }

std::optional<MenuBarPanelModel::Change> MenuBarPanelModel::change(std::optional<qint64> percent) {
    if (!percent) return std::nullopt;
    // The arrow carries the sign, so -50 becomes "▼ 50%". The value turns into a double before it
    // is negated, because negating the smallest qint64 would overflow.
    if (*percent < 0) return Change{QStringLiteral("▼ ") + CountText::percent(-double(*percent)), true};
    return Change{QStringLiteral("▲ ") + CountText::percent(double(*percent)), false};
}

QString MenuBarPanelModel::averageText(double average) {
    // Casting a double beyond qint64's range is undefined, so the clamp comes before the cast.
    return QStringLiteral("7-day avg: ") + CountText::of(qint64(std::clamp(std::trunc(average), -9.0e15, 9.0e15)));
}

QString MenuBarPanelModel::todayText(const LiveStatsModel &live) {
    return live.lastUpdated() ? CountText::of(live.todaysDownloads()) : QStringLiteral("\u2014");
}

QString MenuBarPanelModel::averageText(const LiveStatsModel &live) {
    return live.lastUpdated() ? averageText(live.avg7DayDownloads()) : QStringLiteral("7-day avg: \u2014");
}

qint64 MenuBarPanelModel::unreadCount(const LiveStatsModel &live) {
    return live.unreadCount();
}

QString MenuBarPanelModel::updatedText(const LiveStatsModel &live, const QDateTime &now, const QTimeZone &zone) {
    if (live.checksRunning()) return QStringLiteral("Checking\u2026");
    const auto updated = live.lastUpdated();
    if (updated && live.salesError()) return DashboardModel::asOfText(*updated, now, zone);
    // Without any earlier read this is empty even after a failure; hint() is what carries the
    // error.
    return updated ? RelativeDate::phrase(*updated, now) : QString();
}

QString MenuBarPanelModel::versionText(const QString &version) { return QLatin1Char('v') + (version.isEmpty() ? QStringLiteral("?") : version); }

QString MenuBarPanelModel::credentialsHint(const ASCCredentials &credentials) {
    if (credentials.isComplete()) return {};
    return QStringLiteral("Connect App Store Connect in Settings to see live numbers.");
}

// Keeps the first line whole, and of each later line only the part from the marker on. "A is
// busy", "<html>", "</html> Couldn't read B" becomes "A is busy Couldn't read B".
QString MenuBarPanelModel::statusLines(const QString &text) {
    // A reason's server excerpt runs to the next reason, which starts a sentence of its own.
    static const QString nextReason = QStringLiteral("Couldn't read ");
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString said = lines.value(0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype at = lines[i].indexOf(nextReason);
        if (at >= 0) said += u' ' + lines[i].mid(at).trimmed();
    }
    return said;
}

// Any state but ready returns at once, so sales failures and check results show only with usable
// credentials.
QString MenuBarPanelModel::hint(CredentialsWatch::State state, const QString &keyringError, const LiveStatsModel &live) {
    switch (state) {
    case CredentialsWatch::State::reading: return CredentialsWatch::readingText();
    case CredentialsWatch::State::unreadable: return keyringError;
    case CredentialsWatch::State::missing: return credentialsHint({});
    case CredentialsWatch::State::ready: break;
    }
    // Each failure's first line: the status, not the server's excerpt.
    const auto firstLine = [](const QString &text) { return text.section(QLatin1Char('\n'), 0, 0); };
    QStringList lines;
    if (const auto error = live.salesError())
        lines.append(live.salesRefusal() != LiveStatsModel::ReportRefusal::none ? LiveStatsModel::refusalText(live.salesRefusal()) : firstLine(*error));
    // Then what the checks didn't read, unless it only says the same.
    if (const auto &checks = live.checks(); checks && !checks->whole && !checks->text.isEmpty() && !live.checksRunning()) {
        const QString line = statusLines(checks->text);
        // (Or names the wait of the account that holds the sales with the apps.)
        static const QString salesPrefix = QStringLiteral("Couldn't load sales: ");
        static const QString bothPrefix = QStringLiteral("Couldn't load apps and sales: ");
        // At this point `lines` holds at most the sales failure, so clear() drops nothing else.
        // "Couldn't load sales: timed out" also counts as said when the line contains "Couldn't
        // load apps and sales: timed out": the first prefix is cut off and the rest is looked for
        // behind the second.
        if (!lines.isEmpty() && (line.contains(lines.first()) ||
                                 (lines.first().startsWith(salesPrefix) && line.contains(bothPrefix + lines.first().mid(salesPrefix.size())))))
            lines.clear();
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QString MenuBarPanelModel::hint(const ASCCredentials &credentials, const LiveStatsModel &live) {
    // The keyring text can stay empty, since neither state chosen here reads it.
    return hint(credentials.isComplete() ? CredentialsWatch::State::ready : CredentialsWatch::State::missing, {}, live);
}
