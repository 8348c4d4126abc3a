#pragma once

#include "studio/PromoGraphicsModel.h"
#include "ui/BackgroundGradient.h"

#include <functional>
#include <memory>

class CanvasPreview;
class GlassCard;
class GrowingTextEdit;
class ObjectStore;
class ProjectPickerBar;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class StatusLine;
struct ScreenEnvironment;

// The Promo Graphics tool: the project bar, the live preview and the editor
// column (image generation and artwork, canvas, background, headline, export),
// all reading and writing the shown project through PromoGraphicsModel.
class PromoGraphicsView final : public BackgroundGradient {
    Q_OBJECT
public:
    // Asks where a file goes (or comes from), starting at `suggested`; empty when cancelled.
    using FileChooser = std::function<QString(const QString &suggested)>;

    explicit PromoGraphicsView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    explicit PromoGraphicsView(ObjectStore &store, QWidget *parent = nullptr);
    ~PromoGraphicsView() override;

    PromoGraphicsModel &model() const { return *m_model; }
    CanvasPreview *preview() const { return m_preview; }
    // In the Image generation card, while the project's artwork names a file that isn't there.
    StatusLine *missingArtworkLine() const { return m_missingArtwork; }

    // The file dialogs; tests answer them instead.
    void setSaveChooser(FileChooser chooser) { m_chooseSave = std::move(chooser); }
    void setOpenChooser(FileChooser chooser) { m_chooseOpen = std::move(chooser); }

    // The buttons' actions, as the user triggers them.
    void exportPNG();
    void importArtwork();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QWidget *buildWorkArea();
    GlassCard *buildArtworkCard();
    GlassCard *buildCanvasCard();
    GlassCard *buildBackgroundCard();
    GlassCard *buildHeadlineCard();
    QWidget *buildEmptyState();
    void chooseTextColor();
    void sync();
    void syncCards(const PromoGraphicProject &project);

    std::unique_ptr<PromoGraphicsModel> m_model;
    FileChooser m_chooseSave;
    FileChooser m_chooseOpen;
    ProjectPickerBar *m_picker = nullptr;
    QWidget *m_work = nullptr;
    QWidget *m_empty = nullptr;
    CanvasPreview *m_preview = nullptr;
    GrowingTextEdit *m_concept = nullptr;
    QPushButton *m_generate = nullptr;
    QPushButton *m_removeArtwork = nullptr;
    StatusLine *m_missingArtwork = nullptr;
    QComboBox *m_preset = nullptr;
    QLabel *m_pixelSize = nullptr;
    QList<QPushButton *> m_swatches;
    GrowingTextEdit *m_headline = nullptr;
    GrowingTextEdit *m_subheadline = nullptr;
    QButtonGroup *m_alignment = nullptr;
    QPushButton *m_colour = nullptr;
    QPushButton *m_export = nullptr;
    StatusLine *m_status = nullptr;
};
