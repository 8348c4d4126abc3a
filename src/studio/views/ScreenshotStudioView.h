#pragma once

#include "studio/ScreenshotStudioModel.h"
#include "ui/BackgroundGradient.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class CanvasPreview;
class GlassCard;
class ProjectPickerBar;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class StatusLine;
struct ScreenEnvironment;

// The Screenshot Studio tool: the project bar, the locale bar, the live
// preview and the editor column (source, canvas, background, copy, export
// and upload), all reading and writing the selected project through
// ScreenshotStudioModel.
class ScreenshotStudioView : public BackgroundGradient {
    Q_OBJECT
public:
    explicit ScreenshotStudioView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    ScreenshotStudioView(ObjectStore &store, ScreenshotStudioModel::Tools tools, QWidget *parent = nullptr);
    ~ScreenshotStudioView() override;

    ScreenshotStudioModel &model() const { return *m_model; }
    CanvasPreview *preview() const { return m_preview; }
    // In the Source card, while the project's screenshot names a file that isn't there.
    StatusLine *missingScreenshotLine() const { return m_missingScreenshot; }
    QDialog *openSheet() const { return m_sheet; }

    void showAddLocale();
    void showTranslate();
    void showUpload();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QWidget *buildLocaleBar();
    GlassCard *buildSourceCard();
    GlassCard *buildCanvasCard();
    GlassCard *buildBackgroundCard();
    GlassCard *buildCopyCard();
    QWidget *buildEmptyState();
    void sync();
    void syncLocales();
    void chooseScreenshot();
    void exportPNG();
    void presentSheet(QDialog *sheet);

    ObjectStore &m_store;
    std::unique_ptr<ScreenshotStudioModel> m_model;
    ProjectPickerBar *m_picker = nullptr;
    QWidget *m_work = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_localeBar = nullptr;
    QHBoxLayout *m_chips = nullptr;
    QStringList m_shownChips;   // what the chips were built from
    QPushButton *m_translate = nullptr;
    CanvasPreview *m_preview = nullptr;
    QPushButton *m_choose = nullptr;
    QWidget *m_sourceActions = nullptr;
    QPushButton *m_removeBackground = nullptr;
    QComboBox *m_size = nullptr;
    QCheckBox *m_frame = nullptr;
    QPushButton *m_reset = nullptr;
    QList<QPushButton *> m_swatches;
    QWidget *m_customRow = nullptr;
    QLabel *m_customBar = nullptr;
    QPushButton *m_art = nullptr;
    QPushButton *m_removeArt = nullptr;
    QPushButton *m_suggest = nullptr;
    QPlainTextEdit *m_headline = nullptr;
    QPlainTextEdit *m_subheadline = nullptr;
    QLabel *m_textCut = nullptr;   // the texts are cut to leave the screenshot its room
    QButtonGroup *m_position = nullptr;
    QPushButton *m_colour = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_upload = nullptr;
    StatusLine *m_status = nullptr;
    StatusLine *m_missingScreenshot = nullptr;
    QPointer<QDialog> m_sheet;
};
