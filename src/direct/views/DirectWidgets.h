#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <optional>

class GlassCard;
class QFont;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// Small pieces both direct-distribution screens are built from.
namespace DirectWidgets {

// A symbol's icon; the few symbols the shared map lacks come from the icon theme here.
QIcon icon(const QString &symbol, const QColor &tint = {});

// A symbol beside a text, as a section's title (a SymbolLabel with the symbols of icon()).
QWidget *symbolLabel(const QString &symbol, const QString &text, const QFont &font, const QColor &tint = {},
                     QWidget *parent = nullptr);
QPushButton *button(const QString &symbol, const QString &text, bool prominent, QWidget *parent = nullptr);
QFont monospaced(const QFont &base);

// The scrolling page of a tool screen over the shared background, placed in
// `owner`'s layout: returns the column to fill, which starts with the screen's header.
QVBoxLayout *page(QWidget *owner, const QString &title, const QString &subtitle, const QString &symbol);
// The card that says what a screen is for: a question-mark title, the
// paragraph, then a link to the documentation.
GlassCard *explainerCard(const QString &title, QWidget *paragraph, const QString &linkText, const QString &url,
                         QWidget *parent);
// A path a file dialog gave back; nothing when the dialog was cancelled.
std::optional<QString> chosenPath(const QString &path);

// Puts the text on the clipboard as plain text.
void copy(const QString &text);

}

// Text the user may copy: monospaced and selectable on a rounded, filled box.
class CodeBox final : public QWidget {
    Q_OBJECT
public:
    explicit CodeBox(const QFont &font, int padding = 10, qreal radius = 8, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;
    QLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
    qreal m_radius;
};
