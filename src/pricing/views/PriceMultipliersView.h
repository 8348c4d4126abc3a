#pragma once

#include "pricing/PriceMultipliers.h"

#include <QList>
#include <QWidget>

#include <functional>

class QComboBox;
class NumberField;
class QLabel;
class QPushButton;
class ToggleSwitch;

// The price multiplier calculator: base price, strategy and VAT switch above a
// table of the 37 territories, with the CSV export. Nothing is stored.
class PriceMultipliersView final : public QWidget {
    Q_OBJECT
public:
    // Asks where to save: the proposed file name in, the chosen path out
    // (empty when the user cancels). Tests put their own in.
    using SavePanel = std::function<QString(const QString &proposedName)>;

    explicit PriceMultipliersView(QWidget *parent = nullptr);

    PriceMultipliers::Inputs inputs() const { return m_inputs; }
    void setInputs(const PriceMultipliers::Inputs &inputs);
    void setSavePanel(SavePanel panel) { m_savePanel = std::move(panel); }

    // Writes the CSV to a file chosen through the save panel and reports the
    // outcome in the status line.
    void exportCSV();
    QString statusMessage() const { return m_statusMessage; }
    bool statusIsFailure() const { return m_statusFailed; }

    // The texts of one table row, as shown.
    struct RowTexts {
        QString territory, multiplier, localPrice, usd, tier;
    };
    RowTexts rowTexts(int row) const;

private:
    void buildControls(QWidget *content);
    void buildTable(QWidget *content);
    void buildExplainer(QWidget *content);
    void refresh();
    void setStatusMessage(const QString &message, bool failed = false);

    PriceMultipliers::Inputs m_inputs;
    SavePanel m_savePanel;
    QString m_statusMessage;
    bool m_statusFailed = false;
    NumberField *m_base = nullptr;
    QComboBox *m_strategy = nullptr;
    ToggleSwitch *m_vat = nullptr;
    QPushButton *m_export = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_status = nullptr;
    struct Row {
        QLabel *territory, *multiplier, *local, *usd, *tier;
    };
    QList<Row> m_rows;
};
