#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

// A symbol followed by a text, both in one colour; the text wraps when asked.
// The symbol is as tall as a line of the text and follows the palette.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString &symbol, const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;
    void setSymbol(const QString &symbol);
    void setColor(const QColor &color);   // invalid: the palette's text colour
    void setTextFont(const QFont &font);
    void setWordWrap(bool wrap);
    void setRichText(bool rich);
    QLabel *textLabel() const { return m_text; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();
    QString m_symbol;
    QColor m_color;
    QLabel *m_icon;
    QLabel *m_text;
};
