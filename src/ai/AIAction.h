#pragma once

#include <QList>
#include <QString>

#include <optional>

// The five kinds of listing output the assistant card offers. The label is
// the case's text in the card's picker and its identity.
enum class AIAction { subtitle, keywords, promo, description, screenshotHeadline };

namespace AIActions {
QList<AIAction> allCases();                            // in declaration order
QString label(AIAction action);                        // the raw value
QString id(AIAction action);                           // the same text
std::optional<AIAction> fromLabel(const QString &label);   // exact, case-sensitive
}
