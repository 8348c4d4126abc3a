#pragma once

#include "store/BackgroundPalette.h"
#include "ui/ProjectPickerBar.h"

#include <QColor>
#include <QIcon>
#include <QPlainTextEdit>
#include <QSize>
#include <QString>

class GlassCard;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Pieces the studio screens build their editor columns from.
namespace StudioWidgets {

// A full-width button with a symbol.
QPushButton *wideButton(const QString &symbol, const QString &title, QWidget *parent);
// A card's title in the headline font.
QLabel *cardTitle(const QString &text, QWidget *parent);
// An editor card: corner radius 18, `spacing` between its rows.
GlassCard *card(QWidget *parent, int spacing = 12);
// A palette's face: its gradient top to bottom in a rounded rectangle, ringed
// (2.5 wide) in `ring` when that is valid.
QIcon gradientIcon(const QColor &top, const QColor &bottom, QSize size, qreal radius, const QColor &ring);
// A palette's swatch: a flat button `height` high, at least `minWidth`
// wide, its tooltip the palette's name. paintSwatch draws its face, ringed
// in `ring` when that is valid.
QPushButton *paletteSwatch(const BackgroundPalette &palette, int minWidth, int height, QWidget *parent);
void paintSwatch(QPushButton *swatch, const BackgroundPalette &palette, int minWidth, int height, const QColor &ring);

// The "Text color" row: its label and a small button showing the colour.
// paintColourButton shows a colour on it (opacity left out).
QHBoxLayout *colourRow(QPushButton **button, QWidget *parent);
void paintColourButton(QPushButton *button, const QColor &color);

// The empty state of a project screen: a 48-point symbol in the accent
// colour, the text in the headline font and a "Create one" button, centred in
// a card (radius 20) at least 320 high. `create` receives the button.
GlassCard *emptyState(const QString &symbol, const QString &text, QPushButton **create, QWidget *parent);

// Hands the project bar's requests to a studio model (select, createProject,
// duplicateProject, renameProject, deleteProject). Rename and delete act on
// the item the bar names, which is chosen first.
template <class Model>
void connectProjectBar(ProjectPickerBar *bar, Model *model) {
    QObject::connect(bar, &ProjectPickerBar::selectedIDChanged, model, &Model::select);
    QObject::connect(bar, &ProjectPickerBar::newRequested, model, &Model::createProject);
    QObject::connect(bar, &ProjectPickerBar::duplicateRequested, model, &Model::duplicateProject);
    QObject::connect(bar, &ProjectPickerBar::renameRequested, model, [model](const ProjectListEntry &item, const QString &name) {
        model->select(item.id);
        model->renameProject(name);
    });
    QObject::connect(bar, &ProjectPickerBar::deleteRequested, model, [model](const ProjectListEntry &item) {
        model->select(item.id);
        model->deleteProject();
    });
}

// A vertical scroll area filling `host` (its background shows through) whose
// content is one column inset 24 on every edge; returns that column, whose
// parentWidget() is the content widget.
QVBoxLayout *scrollingColumn(QWidget *host, int spacing);

// Replaces the text only when it differs, so the cursor stays while typing.
void setPlainText(QPlainTextEdit *edit, const QString &text);

// No image generator runs on this computer: the generate button stays off
// and says why in its tooltip, and a warning line under it says so too.
QPushButton *imageGenerationButton(const QString &symbol, const QString &title, QWidget *parent);
QLabel *imageGenerationWarning(QWidget *parent);
// A caption in the warning colour, wrapping.
QLabel *warningLabel(const QString &text, QWidget *parent);

}

// A text field that starts `minLines` high and grows with its text up to
// `maxLines`, then scrolls. Tab moves the focus on.
class GrowingTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextEdit(const QString &placeholder, int minLines, int maxLines, QWidget *parent = nullptr);
    int visibleLines() const { return m_lines; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
    int m_minLines;
    int m_maxLines;
    int m_lines = 0;
};
