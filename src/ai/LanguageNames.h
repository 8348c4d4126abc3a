#pragma once

#include <QString>

#include <optional>

// The language of a store territory (a three-letter code, any letter case),
// by its English name, or none. English-speaking territories have none, and
// so does IND, where reviews come in many languages.
std::optional<QString> languageName(const QString &territory);

// The language to write for a locale code such as "de-DE" or "zh-Hant": the
// territory table first (it knows three-letter codes), then the language part
// of the code. None for English and for codes that name no language.
std::optional<QString> languageNameForLocale(const QString &locale);
