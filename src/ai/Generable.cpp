/*
 * Assembles compact JSON by hand so that members keep the order given; only string() escapes text,
 * while object() and array() insert values unchanged, so these must already be JSON.
 */
#include "ai/Generable.h"

namespace Generable::JsonText {

QByteArray string(const QString &text) {
    // A one-element array is the shortest way to have Qt escape a string.
    auto json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Cuts the two array brackets: ["a"] becomes "a", with its quotes kept.
    return json.mid(1, json.size() - 2);
}

QByteArray object(const QList<QPair<QByteArray, QByteArray>> &members) {
    QByteArray out = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0) out += ',';
        out += string(QString::fromUtf8(members[i].first));
        out += ':';
        out += members[i].second;
    }
    out += '}';
    return out;
}

QByteArray array(const QList<QByteArray> &items) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        out += items[i];
    }
    out += ']';
    return out;
}

}
