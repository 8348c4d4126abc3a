#pragma once

#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"

#include <QList>
#include <QString>

// The six texts of a store listing, held alike by a draft (its primary
// locale) and by each of its further locales.
enum class ListingField { appName, subtitle, promoText, keywords, appDescription, whatsNew };

namespace Listing {

// The six fields in the editor's form order.
const QList<ListingField> &formFields();

QString value(const MetadataDraft &draft, ListingField field);
QString value(const LocaleMetadata &locale, ListingField field);
void setValue(MetadataDraft &draft, ListingField field, const QString &text);
void setValue(LocaleMetadata &locale, ListingField field, const QString &text);

// The store's character limit of a field: 30, 30, 170, 100, 4000, 4000.
// Limits are shown, never enforced.
int limit(ListingField field);

// Lengths as a person counts them: one per user-perceived character.
int length(const QString &text);

// The editor form's label of a field (also the placeholder of a one-line field).
QString formLabel(ListingField field);
bool isMultiline(ListingField field);       // description and what's new
int formMinimumHeight(ListingField field);  // of the multi-line editors: 240 and 120

// The editor form's counter: "<n> / <limit>", red once n is over the limit.
struct FormCounter {
    int count = 0;
    int limit = 0;
    QString text() const;
    bool isOver() const { return count > limit; }
};
FormCounter formCounter(ListingField field, const QString &text);

}
