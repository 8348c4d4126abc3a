#pragma once

#include <QWidget>

class QLabel;

// One status line: a result or an error in words, tinted by its kind and led
// by a matching symbol. Outside text is shown as plain text. `info` is what is
// neither a result nor an error yet (a write App Store Connect doesn't show
// yet, still looked for), drawn as the sheets draw their other notes.
class StatusLine : public QWidget {
    Q_OBJECT
public:
    enum class Kind { neutral, success, failure, warning, info };

    explicit StatusLine(QWidget *parent = nullptr);

    void setStatus(const QString &text, Kind kind);
    void clear();
    QString text() const;
    Kind kind() const { return m_kind; }

private:
    QLabel *m_icon;
    QLabel *m_text;
    Kind m_kind = Kind::neutral;
};
