#pragma once

#include "listing/LocalizationGridModel.h"
#include "ui/ShellRegistry.h"
#include "ui/views/BackgroundGradient.h"

#include <QList>
#include <QPointer>

#include <memory>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class SymbolLabel;
class GridCell;
class SummaryTile;

// Every locale of one draft against every listing field, edited in place:
// counters per cell, over-limit and repeated-keyword tints, three summary
// tiles, and a row to add a locale.
class LocalizationGridView : public BackgroundGradient {
    Q_OBJECT
public:
    explicit LocalizationGridView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    LocalizationGridView(ObjectStore &store, const Clock &clock, QWidget *parent = nullptr);
    ~LocalizationGridView() override;

    LocalizationGridModel &model() const { return *m_model; }
    QComboBox *draftPicker() const { return m_draftPicker; }
    QComboBox *addLocalePicker() const { return m_addPicker; }
    QPushButton *addButton() const { return m_add; }
    QWidget *emptyState() const { return m_empty; }
    QScrollArea *matrixArea() const { return m_matrixArea; }
    SummaryTile *tile(int index) const { return m_tiles.value(index); }
    QString statusText() const;
    // The cell of a row (by position) and a field.
    GridCell *cell(int row, ListingField field) const;
    int rowCount() const { return int(m_rows.size()); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void build();
    void sync();
    void rebuildMatrix();
    void syncFocus();

    std::unique_ptr<LocalizationGridModel> m_model;
    bool m_appeared = false;

    QWidget *m_empty;
    QWidget *m_pickerRow;
    QComboBox *m_draftPicker;
    QList<SummaryTile *> m_tiles;
    QScrollArea *m_matrixArea;
    QWidget *m_matrix = nullptr;
    QGridLayout *m_matrixGrid = nullptr;
    QWidget *m_footer;
    QComboBox *m_addPicker;
    QPushButton *m_add;
    SymbolLabel *m_status;

    // What the matrix was built for: the draft and its rows' records.
    QString m_builtDraft;
    QList<std::optional<PersistentId>> m_builtRows;
    QList<LocalizationGridModel::LocaleRow> m_rows;
    QList<QList<GridCell *>> m_cells;
    QString m_focusedCellKey;
};

// One field cell of the grid.
class GridCell : public QWidget {
    Q_OBJECT
public:
    GridCell(LocalizationGridModel &model, LocalizationGridModel::LocaleRow row, ListingField field, QWidget *parent = nullptr);

    QString cellKey() const;
    QWidget *editor() const { return m_editor; }
    QString text() const;
    QString counterText() const;
    LocalizationGridModel::CounterTone tone() const { return m_tone; }
    bool isWasted() const { return m_wasted; }
    bool isFocused() const { return m_focused; }
    // The background the cell paints now: focus first, then wasted, then over.
    QColor background() const;

    void setRow(const LocalizationGridModel::LocaleRow &row) { m_row = row; }
    void sync();
    void setFocused(bool focused);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    LocalizationGridModel &m_model;
    LocalizationGridModel::LocaleRow m_row;
    ListingField m_field;
    QWidget *m_editor;
    QLabel *m_scissors;
    QLabel *m_pencil;
    QLabel *m_counter;
    bool m_syncing = false;
    bool m_focused = false;
    bool m_wasted = false;
    bool m_over = false;
    LocalizationGridModel::CounterTone m_tone = LocalizationGridModel::CounterTone::secondary;
};

// A summary tile: a coloured symbol, a label and a number.
class SummaryTile : public QWidget {
    Q_OBJECT
public:
    SummaryTile(const QString &symbol, const QString &label, QWidget *parent = nullptr);
    void setValue(int value, const QColor &color);
    int value() const { return m_value; }
    QString label() const;
    QColor color() const { return m_color; }

private:
    QString m_symbol;
    int m_value = -1;
    QColor m_color;
    QLabel *m_icon;
    QLabel *m_label;
    QLabel *m_number;
};
