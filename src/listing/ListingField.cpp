/*
 * Lets callers read, write, measure and label the six listing texts through one enum value instead
 * of naming record members. Both record types go through the same pointer-to-member lookup, so the
 * value and setValue overloads can't disagree about which member a field means. The other
 * functions describe the edit form field by field, and formCounter joins a text's length with its
 * field's limit.
 */
#include "listing/ListingField.h"

#include "platform/TextUnits.h"

namespace {

// Drafts and further locales name their six texts alike.
template <class Record>
QString Record::*memberOf(ListingField field) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when ListingField grows. The return below only serves values outside the enum.
    switch (field) {
    case ListingField::appName: return &Record::appName;
    case ListingField::subtitle: return &Record::subtitle;
    case ListingField::promoText: return &Record::promoText;
    case ListingField::keywords: return &Record::keywords;
    case ListingField::appDescription: return &Record::appDescription;
    case ListingField::whatsNew: return &Record::whatsNew;
    }
    return &Record::appName;
}

}

namespace Listing {

const QList<ListingField> &formFields() {
    static const QList<ListingField> fields{ListingField::appName,  ListingField::subtitle,       ListingField::promoText,
                                            ListingField::keywords, ListingField::appDescription, ListingField::whatsNew};
    return fields;
}

QString value(const MetadataDraft &draft, ListingField field) { return draft.*memberOf<MetadataDraft>(field); }
QString value(const LocaleMetadata &locale, ListingField field) { return locale.*memberOf<LocaleMetadata>(field); }
// Changes the text alone: stamping updatedAt is left to the caller.
void setValue(MetadataDraft &draft, ListingField field, const QString &text) { draft.*memberOf<MetadataDraft>(field) = text; }
void setValue(LocaleMetadata &locale, ListingField field, const QString &text) {
    locale.*memberOf<LocaleMetadata>(field) = text;
}

int limit(ListingField field) {
    switch (field) {
    case ListingField::appName:
    case ListingField::subtitle: return 30;
    case ListingField::promoText: return 170;
    case ListingField::keywords: return 100;
    case ListingField::appDescription:
    case ListingField::whatsNew: return 4000;
    }
    return 0;
}

int length(const QString &text) { return TextUnits::graphemeCount(text); }

QString formLabel(ListingField field) {
    switch (field) {
    case ListingField::appName: return QStringLiteral("App Name");
    case ListingField::subtitle: return QStringLiteral("Subtitle");
    case ListingField::promoText: return QStringLiteral("Promotional Text");
    case ListingField::keywords: return QStringLiteral("Keywords (comma-separated)");
    case ListingField::appDescription: return QStringLiteral("Description");
    case ListingField::whatsNew: return QStringLiteral("What's New");
    }
    return {};
}

bool isMultiline(ListingField field) { return field == ListingField::appDescription || field == ListingField::whatsNew; }

int formMinimumHeight(ListingField field) {
    if (field == ListingField::appDescription) return 240;
    if (field == ListingField::whatsNew) return 120;
    return 0;
}

QString FormCounter::text() const { return QStringLiteral("%1 / %2").arg(count).arg(limit); }

// A name of 31 characters gives {31, 30}, so text() reads "31 / 30" and isOver() is true; exactly
// 30 isn't over yet.
FormCounter formCounter(ListingField field, const QString &text) { return {length(text), limit(field)}; }

}
