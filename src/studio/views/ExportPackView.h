#pragma once

#include "studio/ExportPackModel.h"
#include "ui/BackgroundGradient.h"

#include <functional>
#include <memory>

class GlassCard;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ToggleSwitch;
struct ScreenEnvironment;

// The Export Pack tool: the count strip, a card per project kind with its
// rows to tick, the checklist switch, the export card and the result card.
class ExportPackView final : public BackgroundGradient {
    Q_OBJECT
public:
    // Asks where the archive goes, starting at `suggested`; empty when cancelled.
    using FileChooser = std::function<QString(const QString &suggested)>;

    explicit ExportPackView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    ExportPackView(ObjectStore &store, ExportPackModel::SiteBuildStep buildSite, QWidget *parent = nullptr);
    ~ExportPackView() override;

    ExportPackModel &model() const { return *m_model; }
    void setSaveChooser(FileChooser chooser) { m_chooseSave = std::move(chooser); }

    // The export button's action, as the user triggers it.
    void exportPack();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Section {
        GlassCard *card = nullptr;
        QPushButton *toggleAll = nullptr;
        QVBoxLayout *body = nullptr;
        QList<QCheckBox *> boxes;   // in row order
    };
    struct Tile {
        QLabel *count = nullptr;
    };

    void build();
    GlassCard *buildSummary(QWidget *parent);
    void buildSection(ExportPackModel::Kind kind, QWidget *parent, QVBoxLayout *column);
    void rebuildRows();
    void sync();

    std::unique_ptr<ExportPackModel> m_model;
    ExportPackModel::SiteBuildStep m_buildSite;
    FileChooser m_chooseSave;
    Section m_sections[5];
    Tile m_tiles[6];
    QLabel *m_checklistLabel = nullptr;
    ToggleSwitch *m_checklist = nullptr;
    QPushButton *m_export = nullptr;
    GlassCard *m_statusCard = nullptr;
    QLabel *m_statusSymbol = nullptr;
    QLabel *m_statusText = nullptr;
    QPushButton *m_reveal = nullptr;
    bool m_exporting = false;   // as the last sync saw the model
};
