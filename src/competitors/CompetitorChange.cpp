/*
 * Turns a competitor's two newest snapshots into a list of field differences ready to show. The
 * store overload reads just those two and hands them to the other overload, which compares field
 * by field and appends in a fixed order. allChanges joins the lists of several competitors and
 * sorts them by detection time. Nothing is cached, so each call compares afresh.
 */
#include "competitors/CompetitorChange.h"

#include "analytics/AnalyticsText.h"
#include "competitors/CompetitorHistory.h"
#include "platform/TextUnits.h"
#include "store/ObjectStore.h"

#include <algorithm>

namespace {

QString cut(const QString &text) { return TextUnits::graphemePrefix(text, CompetitorChange::valueLimit); }

}

bool CompetitorChange::sameText(const QString &a, const QString &b) {
    // Identical strings skip the costlier normalizing. Otherwise é as one code point and e
    // followed by a combining acute accent both become the single code point in form C, and match.
    if (a == b) return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QString CompetitorChange::priceText(double price) { return AnalyticsText::money(price, QStringLiteral("USD")); }

QList<CompetitorChange> CompetitorChange::changes(const TrackedCompetitor &competitor,
                                                  const QList<CompetitorSnapshot> &snapshots) {
    const auto current = TrackedCompetitor::latestSnapshot(snapshots);
    const auto previous = TrackedCompetitor::previousSnapshot(snapshots);
    if (!current || !previous) return {};

    QList<CompetitorChange> result;
    // Every change of one call takes the capture time of the newest snapshot, so they tie in
    // newestFirst, whose stable sort leaves them in the order added here.
    const auto add = [&](const char *field, const char *icon, Tint tint, QString oldValue, QString newValue) {
        result.append({QUuid::createUuid(), competitor, QString::fromUtf8(field), QString::fromLatin1(icon), tint,
                       std::move(oldValue), std::move(newValue), current->capturedAt});
    };
    if (!sameText(previous->version, current->version))
        add("version", "shippingbox.fill", Tint::Blue, previous->version, current->version);
    if (!sameText(previous->trackName, current->trackName))
        add("name", "textformat", Tint::Purple, previous->trackName, current->trackName);
    // A rise is red and a drop green: 0.99 to 1.99 gives Tint::Red.
    if (previous->price != current->price)
        add("price", "dollarsign.circle.fill", previous->price < current->price ? Tint::Red : Tint::Green,
            priceText(previous->price), priceText(current->price));
    if (previous->screenshotCount != current->screenshotCount)
        add("screenshots", "photo.on.rectangle.angled", Tint::Orange, QString::number(previous->screenshotCount),
            QString::number(current->screenshotCount));
    // Notes that became empty give no change, whereas an emptied description does. The full texts
    // are compared and only the shown values are cut, so an edit past valueLimit still counts.
    if (!sameText(previous->releaseNotes, current->releaseNotes) && !current->releaseNotes.isEmpty())
        add("what's new", "doc.text.fill", Tint::Green, cut(previous->releaseNotes), cut(current->releaseNotes));
    if (!sameText(previous->appDescription, current->appDescription))
        add("description", "text.alignleft", Tint::Yellow, cut(previous->appDescription), cut(current->appDescription));
    return result;
}

QList<CompetitorChange> CompetitorChange::changes(const ObjectStore &store, const TrackedCompetitor &competitor) {
    return changes(competitor, CompetitorHistory::newest(store, competitor.id, 2));
}

QList<CompetitorChange> CompetitorChange::allChanges(const ObjectStore &store, const QList<TrackedCompetitor> &competitors) {
    QList<CompetitorChange> all;
    for (const auto &competitor : competitors) all.append(changes(store, competitor));
    return newestFirst(std::move(all));
}

QList<CompetitorChange> CompetitorChange::newestFirst(QList<CompetitorChange> changes) {
    std::stable_sort(changes.begin(), changes.end(),
                     [](const CompetitorChange &a, const CompetitorChange &b) { return a.detectedAt > b.detectedAt; });
    return changes;
}
