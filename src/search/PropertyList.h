#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// Reads an XML property list: dict (QVariantMap), array (QVariantList),
// string, date and data (QString), integer (qint64), real (double), true and
// false (bool). Nothing when the text isn't a well-formed property list of
// those elements, nests deeper than `maxDepth` or holds more than `maxValues`
// values. No entity or external document is ever loaded.
namespace PropertyList {

std::optional<QVariant> read(const QByteArray &xml, int maxDepth = 32, qsizetype maxValues = 100'000);

// True when the body starts (after white space and a byte-order mark) with "<".
bool looksLikeXml(const QByteArray &body);

}
