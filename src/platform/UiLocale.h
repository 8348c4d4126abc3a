#pragma once

#include <QLocale>

// The locale for month and day names and for dates. The program's texts are
// English, so a date reads "December" whatever the system's language: the
// default locale when it writes English (or is C), else English as written in
// the same region, which keeps the region's order of day and month where such
// a variant exists. Numbers keep the default locale (CountText).
namespace UiLocale {

inline QLocale dates() {
    const QLocale base;
    if (base.language() == QLocale::English || base.language() == QLocale::C) return base;
    // A region without an English variant falls back to English's own default region.
    return QLocale(QLocale::English, base.territory());
}

}
