#pragma once

#include "studio/IconLabModel.h"
#include "ui/BackgroundGradient.h"

#include <QColor>

#include <functional>
#include <memory>

class GlassCard;
class IconDropZone;
class MasterPreview;
class ObjectStore;
class ProjectPickerBar;
class FlowLayout;
class GrowingTextEdit;
class QLabel;
class QPushButton;
class StatusLine;
class ToggleSwitch;
class VariantTile;
struct ScreenEnvironment;

// The Icon Lab tool: the project bar, the concept card, the drop zone or the
// editor (master, variants, all sizes, export) of the shown icon project, and
// one status line, all through IconLabModel.
class IconLabView final : public BackgroundGradient {
    Q_OBJECT
public:
    // Asks where a file goes (or comes from), starting at `suggested`; empty when cancelled.
    using FileChooser = std::function<QString(const QString &suggested)>;
    // Asks a yes/no question; true for yes.
    using Question = std::function<bool(const QString &text)>;

    explicit IconLabView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    explicit IconLabView(ObjectStore &store, QWidget *parent = nullptr);
    ~IconLabView() override;

    IconLabModel &model() const { return *m_model; }

    // The dialogs; tests answer them instead.
    void setSaveChooser(FileChooser chooser) { m_chooseSave = std::move(chooser); }
    void setOpenChooser(FileChooser chooser) { m_chooseOpen = std::move(chooser); }
    void setReplaceQuestion(Question question) { m_askReplace = std::move(question); }

    // The buttons' actions, as the user triggers them.
    void chooseMaster();
    void exportIconSet();
    void chooseTint();

    int sizeCellCount() const;
    // In the drop zone, while the project's master names a file that isn't there.
    StatusLine *missingMasterLine() const { return m_missingMaster; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    GlassCard *buildConceptCard(QWidget *parent);
    GlassCard *buildDropZone(QWidget *parent);
    QWidget *buildEditor(QWidget *parent);
    GlassCard *buildMasterCard(QWidget *parent);
    GlassCard *buildVariantsCard(QWidget *parent);
    GlassCard *buildSizesCard(QWidget *parent);
    GlassCard *buildExportCard(QWidget *parent);
    void sync();
    void syncEditor(const IconProject &project, const QImage &master);
    void rebuildSizeGrid(const QImage &master);

    std::unique_ptr<IconLabModel> m_model;
    FileChooser m_chooseSave;
    FileChooser m_chooseOpen;
    Question m_askReplace;

    ProjectPickerBar *m_picker = nullptr;
    QWidget *m_empty = nullptr;
    GlassCard *m_concept = nullptr;
    GrowingTextEdit *m_conceptField = nullptr;
    QPushButton *m_generate = nullptr;
    GlassCard *m_dropZone = nullptr;
    StatusLine *m_missingMaster = nullptr;
    QWidget *m_editor = nullptr;
    MasterPreview *m_masterPreview = nullptr;
    QLabel *m_masterSize = nullptr;
    QLabel *m_masterWarning = nullptr;
    QPushButton *m_tint = nullptr;
    QList<VariantTile *> m_tiles;
    ToggleSwitch *m_includeMac = nullptr;
    QWidget *m_grid = nullptr;
    FlowLayout *m_gridLayout = nullptr;
    qint64 m_gridKey = -1;
    qint64 m_previewKey = -1;
    QColor m_tileTint;
    bool m_gridMac = false;
    StatusLine *m_transparency = nullptr;
    StatusLine *m_status = nullptr;
};
