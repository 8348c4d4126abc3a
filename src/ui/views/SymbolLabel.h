#pragma once

#include "ui/SymbolIcon.h"

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QWidget>

// A symbol followed by a text, both in one colour; the text wraps when asked
// (a plain text then in a WrappingLabel, textLabel() a new label).
// The symbol is as tall as a line of the text and follows the palette.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    // Where a symbol's icon in a tint comes from (a screen may know symbols the shared map lacks).
    using IconSource = QIcon (*)(const QString &symbol, const QColor &tint);

    SymbolLabel(const QString &symbol, const QString &text, QWidget *parent = nullptr,
                IconSource iconSource = &SymbolIcon::icon);
    // A label in `font`, in `tint` (the palette's text colour when invalid).
    SymbolLabel(const QString &symbol, const QString &text, const QFont &font, const QColor &tint, QWidget *parent = nullptr,
                IconSource iconSource = &SymbolIcon::icon);
    void setText(const QString &text);
    QString text() const;
    void setSymbol(const QString &symbol);
    void setColor(const QColor &color);   // invalid: the palette's text colour
    void setTextFont(const QFont &font);
    void setWordWrap(bool wrap);
    // The label says an outcome: its plain text wraps, and the label is as
    // tall as the text at the width it is given, wherever it stands (OutcomeText).
    void setOutcomeLine();
    void setRichText(bool rich);
    QLabel *textLabel() const { return m_text; }

    // A symbol alone: a label `size` pixels square showing it in `tint`.
    static QLabel *image(const QString &symbol, const QColor &tint, int size, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();
    // `next` shows the text from now on, in place of the label that did.
    void replaceText(QLabel *next);
    QString m_symbol;
    IconSource m_iconSource;
    QColor m_color;
    QLabel *m_icon;
    QLabel *m_text;
};
