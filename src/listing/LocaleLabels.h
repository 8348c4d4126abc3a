#pragma once

#include "store/AppStoreLocale.h"

#include <QString>

// How locales are written on the listing screens. Names come from the user's
// system language ("French (France)" on an English desktop) and fall back to
// the bare code when no name is known.
namespace Listing {

QString localeDisplayName(const QString &code);

// Locale codes ordered by Unicode code point, as the strip, the grid and the
// translation list sort them ("de-DE" < "en-GB" < "fr-FR" < "ja" < "zh-Hans").
bool codePointLess(const QString &a, const QString &b);

// "<flag>  <name> (<code>)": the add-locale sheet and the primary-locale menu.
QString menuLabel(AppStoreLocale locale);
// "<flag> <name>" for an App Store code, "🌐 <code>" for any other: the translation sheet's rows.
QString translationRowLabel(const QString &code);
// "<flag> <code> — <name>": the grid's add-locale picker.
QString gridPickerLabel(AppStoreLocale locale);
// "<flag> <code>" for an App Store code, the bare code otherwise: the editor's locale chips.
QString chipText(const QString &code);
// "<flag> <code>", the globe for a code outside the 39: the additional-locale form's editing line.
QString flaggedCode(const QString &code);

}
