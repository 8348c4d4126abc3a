#pragma once

#include "store/MetadataDraft.h"
#include "store/SiteProject.h"
#include "ui/SidebarItem.h"

#include <QList>
#include <QSet>
#include <QString>

// The next-steps coach: fixed rules that turn each listing draft into steps
// worth doing, and the choice of the steps the panel lists. Everything here is
// derived afresh from the store's contents each time; nothing is kept.
namespace NextSteps {

// Declaration order is the display order of the picker; weight sorts.
enum class Priority { high, medium, low };
QString label(Priority priority);   // "HIGH IMPACT", "WORTH DOING", "POLISH"
int weight(Priority priority);      // 3, 2, 1

struct Step {
    QString id;          // draft key + rule suffix, e.g. "<key>.keywords.short"
    PersistentId draftID;
    QString appName;     // the draft's appName, or its name when that is empty
    QString icon;
    Priority priority = Priority::low;
    QString title;
    QString detail;
    QString cta;
    SidebarItem tool = SidebarItem::home;
    bool operator==(const Step &) const = default;
};

// The scope values of the panel's picker.
inline const QString topScope = QStringLiteral("top");
inline const QString allScope = QStringLiteral("all");

// What the rules read besides the draft itself.
struct Context {
    bool hasSavedKeywords = false;
    QList<SiteProject> sites;   // in the store's fetch order
};

// One draft's steps, in rule order.
QList<Step> buildSteps(const MetadataDraft &draft, const Context &context);
// Every draft's steps, drafts in the given order (most recently edited first).
QList<Step> allSteps(const QList<MetadataDraft> &drafts, const Context &context);
// The listed steps: dismissed ones dropped; "all" keeps the rest as they are,
// any other scope picks at most five by priority (see the .cpp).
QList<Step> visibleSteps(const QList<Step> &all, const QSet<QString> &dismissedIDs, const QString &scope);

}
