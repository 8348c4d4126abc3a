#pragma once

#include "launch/LaunchChecklistModel.h"

#include "ui/BackgroundGradient.h"

#include <QMessageBox>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class SymbolLabel;
struct ScreenEnvironment;

// The launch checklist: progress over every item, the add row, and one card
// per category that has items, each row with its check box and a delete
// button that asks first. An empty checklist is seeded with the default
// tasks each time the screen is shown.
class LaunchChecklistView final : public BackgroundGradient {
    Q_OBJECT
public:
    explicit LaunchChecklistView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    explicit LaunchChecklistView(ObjectStore &store, QWidget *parent = nullptr);

    LaunchChecklistModel &model() const { return *m_model; }
    QString progressText() const;
    bool showsReady() const;
    QLineEdit *titleField() const { return m_title; }
    QComboBox *categoryPicker() const { return m_category; }
    QPushButton *addButton() const { return m_add; }
    // The section cards' headers ("App Store" and "1 / 4"), in order.
    QList<QPair<QString, QString>> sectionHeaders() const { return m_sectionHeaders; }
    QList<QCheckBox *> checkBoxes() const { return m_checks; }
    QList<QPushButton *> deleteButtons() const { return m_deletes; }
    QMessageBox *deleteConfirmation() const { return m_confirmation; }

    void addItem();
    // Asks first; the item goes once the user agrees.
    void confirmDeletion(const ChecklistItem &item);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void rebuildSections();
    void updateRows();
    QWidget *itemRow(const ChecklistItem &item, QWidget *parent);
    void showError(const std::optional<StoreError> &error);

    LaunchChecklistModel *m_model;
    QLabel *m_progressText;
    QProgressBar *m_progress;
    QWidget *m_ready;
    QLineEdit *m_title;
    QComboBox *m_category;
    QPushButton *m_add;
    SymbolLabel *m_error;
    QVBoxLayout *m_sections;
    QList<QWidget *> m_sectionCards;
    QList<QPair<QString, QString>> m_sectionHeaders;
    QList<QCheckBox *> m_checks;
    QList<QPushButton *> m_deletes;
    // What the rows show, section by section; a change that leaves it alone
    // (a tick) updates the rows in place instead of building them again.
    struct RowShape {
        PersistentId id;
        ChecklistCategory category;
        QString title, detail;
        friend bool operator==(const RowShape &, const RowShape &) = default;
    };
    QList<RowShape> m_shape;
    QList<QLabel *> m_titles;          // one per row, like m_checks
    QList<QLabel *> m_sectionCounts;   // one per section card
    QPointer<QMessageBox> m_confirmation;
};
