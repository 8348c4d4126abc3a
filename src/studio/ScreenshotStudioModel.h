#pragma once

#include "store/AppStoreLocale.h"
#include "store/ScreenshotLocaleEntry.h"
#include "store/ScreenshotProject.h"
#include "studio/ScreenshotCanvas.h"
#include "studio/StoredImageCache.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ObjectStore;
class QColor;

// The screenshot studio's state: the projects (newest edited first), the
// selected one, the active locale, the busy flags and the one status line.
// Every edit reads the selected project afresh from the store by its
// identifier, changes it, stamps updatedAt and saves it; nothing is held as a
// second copy. Work that awaits (cut-out, suggestion) fetches the project
// again when it resumes and drops its result when the project is gone.
class ScreenshotStudioModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenshotStudioModel)
public:
    enum class StatusKind { success, failure, progress, warning };

    // Where the suggestion and the cut-out get their work done; tests replace them.
    struct Tools {
        std::function<QCoro::Task<QString>(QImage)> recognizeText;
        std::function<QCoro::Task<QImage>(QImage)> liftSubject;
        std::function<QCoro::Task<std::pair<QString, QString>>(QString appName, QString ocrText)> headlineFromText;
        static Tools standard();
    };

    explicit ScreenshotStudioModel(ObjectStore &store, QObject *parent = nullptr);
    ScreenshotStudioModel(ObjectStore &store, Tools tools, QObject *parent = nullptr);

    ObjectStore &store() const { return m_store; }

    // ---- Projects -------------------------------------------------------------------
    const QList<ScreenshotProject> &projects() const { return m_projects; }
    std::optional<PersistentId> selectedID() const { return m_selectedID; }
    // The selected project, or the newest when the selection is gone; none without projects.
    std::optional<ScreenshotProject> selectedProject() const;
    void select(const PersistentId &id);
    // Runs each time the screen is shown: creates "Screenshot 1" in an empty
    // store, else selects the newest project when nothing is selected.
    void screenShown();
    void createProject();
    void duplicateProject();
    void renameProject(const QString &name);
    void deleteProject();

    // ---- Locales --------------------------------------------------------------------
    std::optional<QString> activeLocale() const { return m_activeLocale; }
    void setActiveLocale(std::optional<QString> code);
    // The primary code when no locale is set.
    QString resolvedActiveCode() const;
    // The further locales of the selected project, by code (plain string order).
    QList<ScreenshotLocaleEntry> localeEntries() const;
    // The entry whose texts are edited and previewed; none for the primary locale.
    std::optional<ScreenshotLocaleEntry> activeEntry() const;
    // The codes the add sheet offers: every App Store locale the project doesn't use.
    QList<AppStoreLocale> availableLocales() const;
    // Adds an empty entry and makes it active; a code in use adds nothing.
    bool addLocale(const QString &code);
    void removeLocale(const PersistentId &entryID);

    // ---- Texts (the active locale's) and look ---------------------------------------
    QString headline() const;
    QString subheadline() const;
    void setHeadline(const QString &text);
    void setSubheadline(const QString &text);
    void setHeadlinePosition(HeadlinePosition position);
    void setTextColor(const QColor &color);
    void setPreset(CanvasPreset preset);
    void setDeviceFrame(bool on);
    void choosePalette(const QString &paletteID);
    void resetCustomPalette();
    void removeBackgroundArt();
    // The headline to hand image generation (the project's own, or a stock phrase).
    QString playgroundConcept() const;
    // Art an image generator or an import handed back; false (and nothing
    // stored) when the file is no readable image.
    bool importBackgroundArt(const QString &path);

    // ---- Source screenshot ------------------------------------------------------------
    // A chosen or dropped picture; false when it isn't an image.
    bool setScreenshot(const QImage &image);
    bool setScreenshotFromFile(const QString &path);
    void removeScreenshot();
    void extractPalette();
    QCoro::Task<> removeBackground();
    QCoro::Task<> suggestHeadline();

    // ---- Preview and export -----------------------------------------------------------
    // The composition of the selected project with the active locale's texts,
    // drawing the pictures this model keeps decoded (see screenshot()).
    std::optional<ScreenshotCanvas> previewCanvas() const;
    // The project's screenshot, decoded once per stored picture: typing in a
    // text box decodes nothing.
    std::optional<QImage> screenshot(const ScreenshotProject &project) const;
    static QString exportFileName(const ScreenshotProject &project);
    static QString presetFilePart(CanvasPreset preset);   // "iPhone-6.9", "Mac", …
    // Renders the project's own texts at full size and writes the PNG
    // (atomically) to path. Sets the status line, which also says when the
    // texts had to be cut.
    void exportPNG(const QString &path);
    void setExporting(bool exporting);

    // ---- Busy flags and status --------------------------------------------------------
    bool isExporting() const { return m_exporting; }
    bool isProcessing() const { return m_processing; }
    bool isSuggestingHeadline() const { return m_suggesting; }
    std::optional<QString> statusMessage() const { return m_status; }
    StatusKind statusKind() const { return m_statusKind; }
    void setStatus(std::optional<QString> message, StatusKind kind = StatusKind::success);

Q_SIGNALS:
    void projectsChanged();      // the list, the selection or the selected project's fields
    void activeLocaleChanged();
    void busyChanged();
    void statusChanged();

private:
    void reload();
    // Fetches the project afresh, lets `change` edit it, stamps and saves it.
    bool edit(const PersistentId &id, const std::function<void(ScreenshotProject &)> &change);
    bool editSelected(const std::function<void(ScreenshotProject &)> &change);
    bool editActiveText(bool headline, const QString &text);
    void fail(const QString &prefix, const QString &description);
    void setSelectedID(std::optional<PersistentId> id);

    ObjectStore &m_store;
    Tools m_tools;
    QList<ScreenshotProject> m_projects;
    std::optional<PersistentId> m_selectedID;
    std::optional<PersistentId> m_lastProjectID;   // to notice a change of project
    std::optional<QString> m_activeLocale;
    bool m_exporting = false;
    bool m_processing = false;
    bool m_suggesting = false;
    std::optional<QString> m_status;
    StatusKind m_statusKind = StatusKind::success;
    StoredImageCache m_screenshots;
    StoredImageCache m_backgrounds;
};
