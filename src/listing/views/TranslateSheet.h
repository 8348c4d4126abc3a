#pragma once

#include "listing/TranslateSheetModel.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SymbolLabel;

// The sheet that translates the primary locale into ticked further locales
// with the on-device model. It can't be closed while a run is under way.
class TranslateSheet : public QDialog {
    Q_OBJECT
public:
    // clock: the screen's, which stamps the translated locales.
    TranslateSheet(ObjectStore &store, PersistentId draft, const Clock &clock, QWidget *parent = nullptr);
    TranslateSheet(ObjectStore &store, PersistentId draft, std::optional<AIEndpoint> endpoint, const Clock &clock,
                   QWidget *parent = nullptr);

    TranslateSheetModel &model() const { return *m_model; }
    QPushButton *translateButton() const { return m_translate; }
    QPushButton *cancelButton() const { return m_cancel; }
    QCheckBox *checkBox(const QString &code) const;   // the first row of that code
    QString explanationText() const;
    QString unavailableText() const;   // empty while the model can be used
    QString progressText() const;
    QString statusText() const;

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    void sync();
    void rebuildRows();

    TranslateSheetModel *m_model;
    QLabel *m_explanation;
    SymbolLabel *m_unavailable;
    QWidget *m_listArea;
    QVBoxLayout *m_rows;
    QLabel *m_noLocales;
    QWidget *m_selectButtons;
    SymbolLabel *m_progress;
    SymbolLabel *m_status;
    QPushButton *m_cancel;
    QPushButton *m_translate;
    QList<QPair<QString, QCheckBox *>> m_checks;
    QList<PersistentId> m_rowIds;
};
