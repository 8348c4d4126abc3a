#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The title block at the top of a tool screen: the tool's symbol in a 52 × 52
// glass tile, then its title (large, bold) over a secondary subtitle. Texts
// are shown as given, as plain text.
class FeatureHeader : public QWidget {
    Q_OBJECT
public:
    FeatureHeader(const QString &title, const QString &subtitle, const QString &symbol, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    QString symbol() const { return m_symbol; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColours();

    QString m_symbol;
    QLabel *m_title;
    QLabel *m_subtitle;
};

// The 52 × 52 glass tile holding a symbol drawn in the accent colour; a symbol
// the icon map does not know leaves the tile empty.
class SymbolTile : public QWidget {
    Q_OBJECT
public:
    explicit SymbolTile(QString symbol, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {52, 52}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};
