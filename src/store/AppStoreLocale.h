#pragma once

#include "store/RawEnum.h"

// The 39 App Store locales offered wherever a locale is picked, in the order
// the pickers list them. The raw value is the App Store Connect locale code.
enum class AppStoreLocale {
    enUS, enGB, enAU, enCA, esES, esMX, frFR, frCA, deDE, itIT, ptBR, ptPT, nlNL,
    svSE, daDK, nbNO, fiFI, plPL, ruRU, trTR, jaJP, koKR, zhHans, zhHant, arSA, heIL,
    thTH, viVN, idID, msMY, hiIN, ukUA, csCZ, skSK, huHU, roRO, elGR, caCA, hrHR,
};

template <>
struct RawValues<AppStoreLocale> {
    static constexpr std::pair<AppStoreLocale, QStringView> cases[] = {
        {AppStoreLocale::enUS, u"en-US"},   {AppStoreLocale::enGB, u"en-GB"},     {AppStoreLocale::enAU, u"en-AU"},
        {AppStoreLocale::enCA, u"en-CA"},   {AppStoreLocale::esES, u"es-ES"},     {AppStoreLocale::esMX, u"es-MX"},
        {AppStoreLocale::frFR, u"fr-FR"},   {AppStoreLocale::frCA, u"fr-CA"},     {AppStoreLocale::deDE, u"de-DE"},
        {AppStoreLocale::itIT, u"it-IT"},   {AppStoreLocale::ptBR, u"pt-BR"},     {AppStoreLocale::ptPT, u"pt-PT"},
        {AppStoreLocale::nlNL, u"nl-NL"},   {AppStoreLocale::svSE, u"sv"},        {AppStoreLocale::daDK, u"da"},
        {AppStoreLocale::nbNO, u"no"},      {AppStoreLocale::fiFI, u"fi"},        {AppStoreLocale::plPL, u"pl"},
        {AppStoreLocale::ruRU, u"ru"},      {AppStoreLocale::trTR, u"tr"},        {AppStoreLocale::jaJP, u"ja"},
        {AppStoreLocale::koKR, u"ko"},      {AppStoreLocale::zhHans, u"zh-Hans"}, {AppStoreLocale::zhHant, u"zh-Hant"},
        {AppStoreLocale::arSA, u"ar-SA"},   {AppStoreLocale::heIL, u"he"},        {AppStoreLocale::thTH, u"th"},
        {AppStoreLocale::viVN, u"vi"},      {AppStoreLocale::idID, u"id"},        {AppStoreLocale::msMY, u"ms"},
        {AppStoreLocale::hiIN, u"hi"},      {AppStoreLocale::ukUA, u"uk"},        {AppStoreLocale::csCZ, u"cs"},
        {AppStoreLocale::skSK, u"sk"},      {AppStoreLocale::huHU, u"hu"},        {AppStoreLocale::roRO, u"ro"},
        {AppStoreLocale::elGR, u"el"},      {AppStoreLocale::caCA, u"ca"},        {AppStoreLocale::hrHR, u"hr"},
    };
};

// The flag of a locale: two regional indicator symbols, found by the last
// "-" part of the raw value ("zh-Hans" → CN, "ca" → CA). Every locale has one.
QString flagEmoji(AppStoreLocale locale);
// The flag of a locale code; U+1F310 (globe with meridians) for a code that
// is no AppStoreLocale raw value.
QString flagEmoji(QStringView localeCode);
