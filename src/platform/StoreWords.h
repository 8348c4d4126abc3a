#pragma once

#include <QString>

// App Store Connect's codes in the words every screen, line and notice shows
// them in, the same wherever they stand.
namespace StoreWords {

// A state code in display form: every "_" a space, every word with its first
// letter upper-cased and the rest lower-cased ("READY_FOR_SALE" → "Ready For
// Sale"); "—" and other text without letters stay as they are.
QString state(const QString &code);

// A platform code as Apple writes the platform's name: "IOS" → "iOS",
// "MAC_OS" → "macOS", "TV_OS" → "tvOS", "VISION_OS" → "visionOS",
// "WATCH_OS" → "watchOS" (the forms without "_" too, in any case); another
// code in display form, as a state.
QString platform(const QString &code);

}
