#include "ui/views/NumberField.h"

#include "ui/views/StatusLine.h"

#include <QLineEdit>

NumberField::NumberField(int decimals, QWidget *parent) : QDoubleSpinBox(parent) {
    setDecimals(decimals);
    m_options.wholeNumber = decimals == 0;
    // The value changes when the entry ends (Return, Tab, a click elsewhere),
    // never on the way: "1" of "1,234" is no price, and a refused entry
    // leaves the value as it was before it.
    setKeyboardTracking(false);
    // A new entry clears the line about the last one; the field's own
    // rewriting of its text (after a refusal, a step) is no entry.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { setProblem({}); });
}

NumberEntry::Reading NumberField::reading(const QString &text) const {
    auto result = NumberEntry::read(text, locale(), m_options);
    if (!result.value) return result;
    const QString shown = text.trimmed();
    const auto bound = [&](double limit) { return textFromValue(limit); };
    if (*result.value < minimum()) return {std::nullopt, QChar(0x201C) + shown + QStringLiteral("\u201D is less than %1, the least this field takes.").arg(bound(minimum()))};
    if (*result.value > maximum()) return {std::nullopt, QChar(0x201C) + shown + QStringLiteral("\u201D is more than %1, the most this field takes.").arg(bound(maximum()))};
    return result;
}

QValidator::State NumberField::validate(QString &input, int &) const {
    // Anything may be on its way to a number; what can't be read is refused
    // when the entry ends, with words, not by swallowing keys.
    if (input.size() > 64) return QValidator::Invalid;
    return reading(input).value ? QValidator::Acceptable : QValidator::Intermediate;
}

double NumberField::valueFromText(const QString &text) const { return reading(text).value.value_or(value()); }

void NumberField::fixup(QString &input) const {
    // Called when an entry ends unread: the field goes back to its value.
    const_cast<NumberField *>(this)->setProblem(reading(input).problem);
}

void NumberField::setProblem(const QString &problem) {
    if (problem == m_problem) return;
    m_problem = problem;
    emit problemChanged(problem);
}

StatusLine *NumberField::problemLine(NumberField *field, QWidget *parent) {
    auto *line = new StatusLine(parent);
    connect(field, &NumberField::problemChanged, line, [line](const QString &problem) {
        if (problem.isEmpty()) line->clear();
        else line->setStatus(problem, StatusLine::Kind::warning);
    });
    return line;
}
