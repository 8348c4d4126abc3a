#pragma once

#include "events/EventSchedule.h"

#include <QHash>
#include <QWidget>

class EventSheetModel;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;

// The Schedule tab: shared publish, start and end dates, staggering by
// territory time zone, the territories (cells, Select all, Clear, presets)
// and the save button. It starts from the event's schedules; each save
// replaces all of them.
class EventScheduleTab final : public QWidget {
    Q_OBJECT
public:
    explicit EventScheduleTab(EventSheetModel &model, QWidget *parent = nullptr);

    const EventSchedule::Draft &draft() const { return m_draft; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cell(const QString &code) const { return m_cells.value(code); }
    QDateTimeEdit *publishEdit() const { return m_publish; }
    QDateTimeEdit *startEdit() const { return m_start; }
    QDateTimeEdit *endEdit() const { return m_end; }
    QCheckBox *staggerSwitch() const { return m_stagger; }
    void selectAll();
    void clear();
    void applyPreset(const QString &label);
    void toggle(const QString &code);
    void save();

private:
    QWidget *buildDates();
    QWidget *buildTerritories();
    void sync();

    EventSheetModel &m_model;
    EventSchedule::Draft m_draft;
    QLabel *m_count = nullptr;
    QDateTimeEdit *m_publish = nullptr;
    QDateTimeEdit *m_start = nullptr;
    QDateTimeEdit *m_end = nullptr;
    QCheckBox *m_stagger = nullptr;
    QHash<QString, QPushButton *> m_cells;
    QPushButton *m_save = nullptr;
};
