#pragma once

#include <QScrollArea>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class ToggleSwitch;

// A settings tab laid out as a grouped form: sections, each an optional
// header, a rounded group of rows and an optional footer, in a scroll area.
class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsForm(QWidget *parent = nullptr);

    // A new section; rows go into the returned layout.
    QVBoxLayout *addSection(const QString &header = {}, const QString &footer = {});
    void finish();   // call after the last section

    // A row: a title (and a description under it) on the left, a switch on the right.
    static ToggleSwitch *addSwitchRow(QVBoxLayout *section, const QString &title, const QString &description,
                                      QWidget *leading = nullptr);
    // A label in the caption font and the secondary colour, wrapping.
    static QLabel *captionLabel(const QString &text, QWidget *parent = nullptr);

private:
    QWidget *m_page;
    QVBoxLayout *m_column;
};
