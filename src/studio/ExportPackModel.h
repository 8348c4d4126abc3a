#pragma once

#include "store/PersistentId.h"
#include "studio/ExportPack.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ObjectStore;
struct SiteProject;

// The export pack screen's state: the five project lists (newest edited
// first) with each project's title, detail and readiness, the five selection
// sets, the checklist switch, and the export with its one status line.
// Selections hold identifiers and are never pruned; a deleted project's
// identifier stays until "Select all" / "Deselect all" replaces its set.
class ExportPackModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportPackModel)
public:
    enum class Kind { screenshots, icons, promos, drafts, sites };
    static const QList<Kind> &kinds();

    struct Row {
        PersistentId id;
        QString title;
        QString detail;
        QDateTime updatedAt;
        bool ready = false;
    };

    // Builds one site project, with what it draws on from `store`, into the
    // empty `folder`; throws std::exception with a message the pack's README
    // names on failure.
    using SiteBuildStep = std::function<QCoro::Task<void>(ObjectStore &store, const SiteProject &site, const QString &folder)>;

    // The site generator's step for the screen the shell builds; the site
    // module sets it when it registers with the shell (the studio comes
    // before the site module, so it can't call the generator itself).
    static SiteBuildStep &sharedSiteBuildStep();

    explicit ExportPackModel(ObjectStore &store, QObject *parent = nullptr);

    // ---- Lists and selection -------------------------------------------------------------
    const QList<Row> &rows(Kind kind) const { return m_rows[int(kind)]; }
    const QSet<PersistentId> &selection(Kind kind) const { return m_selection[int(kind)]; }
    bool isSelected(Kind kind, const PersistentId &id) const { return selection(kind).contains(id); }
    void setSelected(Kind kind, const PersistentId &id, bool selected);
    // "Deselect all" when the set counts as many as the list, else "Select all".
    QString toggleAllTitle(Kind kind) const;
    void toggleAll(Kind kind);
    // Each time the screen is shown: an empty set gets the kind's ready projects.
    void preselectReady();

    // Each time the screen is shown: an empty checklist gets the default
    // tasks, as the launch checklist screen gives it (a failure goes to the
    // status line).
    void seedChecklistIfNeeded();
    bool includeChecklist() const { return m_includeChecklist; }
    void setIncludeChecklist(bool include);
    int checklistCount() const { return m_checklistCount; }
    QString checklistToggleLabel() const;   // "Include launch checklist (N items)", "(1 item)" for one

    // ---- Export -----------------------------------------------------------------------------
    bool nothingToExport() const;
    bool canExport() const { return !m_exporting && !nothingToExport(); }
    bool isExporting() const { return m_exporting; }
    QString exportButtonLabel() const;     // "Building pack…" / "Export pack as .zip"
    static QString defaultFileName();      // "Release Pack.zip"
    // The picked projects into a zip at `zipPath`. Sites are built with
    // `buildSite` (none: they are left out and the README says so).
    QCoro::Task<void> exportPack(QString zipPath, SiteBuildStep buildSite);

    std::optional<QString> statusMessage() const { return m_status; }
    bool statusIsFailure() const { return m_statusFailure; }
    std::optional<QString> lastExportPath() const { return m_lastExport; }

    // ---- Texts ----------------------------------------------------------------------------------
    static QString sectionTitle(Kind kind);
    static QString sectionSymbol(Kind kind);
    static QString emptyText(Kind kind);
    static QString tileTitle(Kind kind);
    static QString draftTitle(const MetadataDraft &draft, const QStringList &furtherLocales);
    static QString draftDetail(const MetadataDraft &draft, const QStringList &furtherLocales);
    // After an icon row's "1024 master loaded" when the master has transparent areas.
    static QString transparentMasterNote();
    // "Saved <file>", then what the README asks to fix and what it left out.
    static QString savedText(const QString &fileName, qsizetype warnings, qsizetype leftOut);

Q_SIGNALS:
    void listsChanged();   // the projects or the checklist count (changed follows)
    void changed();        // anything: lists, selections, switch, export state or status

private:
    void reload();
    void setStatus(const QString &message, bool failure);
    QList<Row> screenshotRows();
    QList<Row> iconRows();
    QList<Row> promoRows();
    QList<Row> draftRows();
    QList<Row> siteRows();
    // Whether stored image bytes decode, and whether the picture has
    // transparent areas, remembered per stored picture.
    struct Picture {
        bool decodes = false;
        bool transparent = false;
    };
    Picture picture(const ExternalData &data) const;
    bool decodes(const ExternalData &data) const;

    ObjectStore &m_store;
    QList<Row> m_rows[5];
    QSet<PersistentId> m_selection[5];
    bool m_includeChecklist = true;
    int m_checklistCount = 0;
    bool m_exporting = false;
    std::optional<QString> m_status;
    bool m_statusFailure = false;
    std::optional<QString> m_lastExport;
};
