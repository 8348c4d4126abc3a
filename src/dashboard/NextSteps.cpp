/*
 * Turns listing drafts into suggested steps and picks the ones to list. buildSteps() tests one
 * draft against fixed rules, allSteps() chains the results draft by draft, and visibleSteps()
 * drops dismissed steps and, outside the "all" scope, cuts the rest to a short list. A step's id
 * joins the draft's key and the rule's suffix, so a rebuilt step keeps its id and an earlier
 * dismissal still matches it. Input order matters throughout, because it settles ties between
 * steps of equal priority.
 */
#include "dashboard/NextSteps.h"

#include "platform/TextUnits.h"

#include <algorithm>

namespace NextSteps {

QString label(Priority priority) {
    switch (priority) {
    case Priority::high: return QStringLiteral("HIGH IMPACT");
    case Priority::medium: return QStringLiteral("WORTH DOING");
    case Priority::low: return QStringLiteral("POLISH");
    }
    return {};
}

// Only the order of these numbers matters: visibleSteps() sorts the larger first, the reverse of
// the enum's underlying values.
int weight(Priority priority) {
    switch (priority) {
    case Priority::high: return 3;
    case Priority::medium: return 2;
    case Priority::low: return 1;
    }
    return 0;
}

namespace {

// A step before the draft's own fields are added. `detail` is a QString because some rules put a
// count into it; the others are plain pointers, so they need text that outlives the rule, such as
// literals.
struct Rule {
    const char *suffix;
    Priority priority;
    const char *icon;
    const char *title;
    QString detail;
    const char *cta;
    SidebarItem tool;
};

// The screenshots step is skipped only when the first site linked to the
// draft has screenshots picked.
bool needsScreenshots(const QString &draftKey, const QList<SiteProject> &sites) {
    const auto linked = std::find_if(sites.begin(), sites.end(), [&](const SiteProject &site) { return site.linkedDraftID == draftKey; });
    // A draft with no linked site needs the step too. Later sites linked to the same draft aren't
    // looked at, so the order of `sites` decides.
    return linked == sites.end() || linked->selectedScreenshotIDs.isEmpty();
}

}

QList<Step> buildSteps(const MetadataDraft &draft, const Context &context) {
    // The same string starts each step's id and is compared with the sites' linkedDraftID.
    const QString key = draft.id.toString();
    QList<Rule> rules;

    // Counts are of user-perceived characters of the text as stored: nothing
    // is trimmed, so a field of spaces isn't empty.
    const int titleCount = TextUnits::graphemeCount(draft.appName);
    // The branches exclude each other, so a field yields one step at most: 0 characters gives the
    // empty step, 1 to 17 the short one, 18 or more none.
    if (titleCount == 0) {
        rules.append({".title.empty", Priority::high, "textformat", "Set an app title",
                      QStringLiteral("The Title is the single biggest ASO ranking factor. Add it (up to 30 characters)."), "Add title",
                      SidebarItem::metadataEditor});
    } else if (titleCount <= 17) {
        rules.append({".title.short", Priority::medium, "textformat", "Use the rest of your Title budget",
                      QStringLiteral("You're using only %1/30 chars. Append one strong keyword phrase — Title carries the most weight.")
                          .arg(titleCount),
                      "Edit title", SidebarItem::metadataEditor});
    }

    const int subtitleCount = TextUnits::graphemeCount(draft.subtitle);
    if (subtitleCount == 0) {
        rules.append({".subtitle.empty", Priority::high, "text.alignleft", "Add a Subtitle",
                      QStringLiteral("Subtitle is the second-strongest ranking field. Use 30 chars of high-intent keywords (not "
                                     "marketing fluff)."),
                      "Add subtitle", SidebarItem::metadataEditor});
    } else if (subtitleCount <= 17) {
        rules.append({".subtitle.short", Priority::medium, "text.alignleft", "Expand your Subtitle",
                      QStringLiteral("Only %1/30 chars used. Every extra keyword can lift you a tier.").arg(subtitleCount),
                      "Edit subtitle", SidebarItem::metadataEditor});
    }

    const int keywordsCount = TextUnits::graphemeCount(draft.keywords);
    // The same pattern against a budget of 100: 79 characters still bring the step, 80 don't.
    if (keywordsCount == 0) {
        rules.append({".keywords.empty", Priority::high, "tag.fill", "Fill the Keywords field",
                      QStringLiteral("The hidden Keywords field is 100 chars of pure ranking signal. Don't repeat title words — those "
                                     "are already indexed."),
                      "Find keywords", SidebarItem::keywordResearch});
    } else if (keywordsCount <= 79) {
        rules.append({".keywords.short", Priority::medium, "tag.fill", "Use more of the 100-char Keywords budget",
                      QStringLiteral("You're at %1/100. Use Keyword Opportunity to find what you're missing.").arg(keywordsCount),
                      "See gaps", SidebarItem::keywordOpportunity});
    }

    // An empty description has no rule of its own; anything from 0 to 599 characters gets this one
    // step.
    if (TextUnits::graphemeCount(draft.appDescription) <= 599) {
        rules.append({".desc.short", Priority::low, "doc.text", "Strengthen the Description",
                      QStringLiteral("Description doesn't directly rank but heavily drives conversion. Lead with the top benefit in "
                                     "the first 3 lines."),
                      "Edit description", SidebarItem::metadataEditor});
    }

    if (draft.whatsNew.isEmpty()) {
        rules.append({".whatsnew.empty", Priority::low, "sparkles", "Write What's New for the next push",
                      QStringLiteral("An empty What's New looks dormant. Even \"Performance improvements\" beats blank."),
                      "Add release notes", SidebarItem::metadataEditor});
    }

    // This rule and the next have no condition, so every draft yields at least two steps, however
    // complete it is.
    rules.append({".audit", Priority::medium, "checklist.checked", "Run the AI ASO Audit",
                  QStringLiteral("On-device AI scores all fields, flags spammy phrasing, and suggests concrete rewrites."), "Audit",
                  SidebarItem::asoAudit});
    rules.append({".preview", Priority::low, "iphone.gen3", "See how it looks on iPhone",
                  QStringLiteral("Render the live search-result card so you can spot truncated names or weak subtitles before "
                                 "pushing."),
                  "Preview", SidebarItem::searchPreview});

    // This comes from the context and not from the draft, so in one allSteps() call either every
    // draft gets the step or none does.
    if (!context.hasSavedKeywords) {
        rules.append({".track", Priority::low, "chart.line.uptrend.xyaxis", "Track a keyword's rank",
                      QStringLiteral("Save a keyword from Keyword Research and Tolvaren checks rank daily so you can see what's "
                                     "working."),
                      "Track keyword", SidebarItem::keywordResearch});
    }

    if (needsScreenshots(key, context.sites)) {
        rules.append({".shots", Priority::medium, "photo.on.rectangle.angled", "Refresh your screenshots",
                      QStringLiteral("The first 3 screenshots drive most install decisions. Compose new ones with current copy in "
                                     "Screenshot Studio."),
                      "Open studio", SidebarItem::screenshotStudio});
    }

    const QString appName = draft.appName.isEmpty() ? draft.name : draft.appName;
    QList<Step> steps;
    steps.reserve(rules.size());
    // Rule order becomes step order, which visibleSteps() keeps among equal priorities.
    for (const auto &rule : rules) {
        // Changing a suffix changes the id, so dismissals recorded under the old one no longer
        // match. The suffix is read as Latin-1 and the other literals as UTF-8.
        steps.append(Step{key + QLatin1String(rule.suffix), draft.id, appName, QString::fromUtf8(rule.icon), rule.priority,
                          QString::fromUtf8(rule.title), rule.detail, QString::fromUtf8(rule.cta), rule.tool});
    }
    return steps;
}

QList<Step> allSteps(const QList<MetadataDraft> &drafts, const Context &context) {
    QList<Step> steps;
    for (const auto &draft : drafts) steps.append(buildSteps(draft, context));
    return steps;
}

QList<Step> visibleSteps(const QList<Step> &all, const QSet<QString> &dismissedIDs, const QString &scope) {
    QList<Step> remaining;
    remaining.reserve(all.size());
    for (const auto &step : all) {
        // Dismissed steps go before the picking, so they neither take up a place nor mark their
        // draft as shown.
        if (!dismissedIDs.contains(step.id)) remaining.append(step);
    }
    if (scope == allScope) return remaining;

    // The sort must be stable: steps of equal weight stay in draft order and then rule order, so
    // with drafts given most recently edited first, those win ties.
    std::stable_sort(remaining.begin(), remaining.end(),
                     [](const Step &a, const Step &b) { return weight(a.priority) > weight(b.priority); });
    // The first three picks go by priority alone; after that only drafts not
    // yet shown get a step, so one busy draft can't fill the list.
    constexpr qsizetype maxPicks = 5;
    constexpr qsizetype freePicks = 3;
    QList<Step> picked;
    QSet<PersistentId> shownDrafts;
    // Say draft A has three high steps, a medium and a low one, and B one medium. A's three high
    // steps are picked, A's medium is passed over, B's is taken and A's low is passed over, so
    // four are listed and not five.
    for (const auto &step : remaining) {
        if (picked.size() >= maxPicks) break;
        // Skips instead of stopping, since a step further down may belong to a draft not yet
        // shown.
        if (shownDrafts.contains(step.draftID) && picked.size() >= freePicks) continue;
        picked.append(step);
        shownDrafts.insert(step.draftID);
    }
    return picked;
}

}
