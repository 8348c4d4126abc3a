#pragma once

#include "ui/NumberEntry.h"
#include "ui/views/StatusLine.h"

#include <QDoubleSpinBox>

// The one field every screen types a number into. It reads what is typed by
// NumberEntry's rules, so "12.50" and "12,50" are 12.50 in every region, and
// an entry it can't take (not a number, ambiguous, a fraction in a
// whole-number field, out of range) is refused with a line saying what was
// read: the field then shows its value as it was, and `problem()` holds the
// line until the user types again. Values are shown in the region's own
// writing.
class NumberField final : public QDoubleSpinBox {
    Q_OBJECT
public:
    // `decimals` 0 makes a whole-number field.
    explicit NumberField(int decimals, QWidget *parent = nullptr);

    void setUnits(const QStringList &units) { m_options.units = units; }
    QString problem() const { return m_problem; }

    // A line under the field (or wherever the screen puts it) showing the
    // field's problem, hidden while there is none.
    static StatusLine *problemLine(NumberField *field, QWidget *parent);

    QValidator::State validate(QString &input, int &position) const override;
    double valueFromText(const QString &text) const override;
    void fixup(QString &input) const override;

signals:
    void problemChanged(const QString &problem);

private:
    NumberEntry::Reading reading(const QString &text) const;
    void setProblem(const QString &problem);

    NumberEntry::Options m_options;
    QString m_problem;
};
