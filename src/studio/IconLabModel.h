#pragma once

#include "platform/GeneratedFolder.h"
#include "studio/StoredImageCache.h"
#include "studio/StudioProjectModel.h"
#include "store/IconProject.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class ObjectStore;
class QColor;

// The icon lab's state: the icon projects ("Icon 1", …; a duplicate keeps the
// master and the tint) with the chosen one and the status line, whether the
// macOS sizes are included and the concept text.
class IconLabModel final : public StudioProjectModel<IconProject> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconLabModel)
public:
    explicit IconLabModel(ObjectStore &store, QObject *parent = nullptr);

    // ---- Master image -------------------------------------------------------------------
    // The open panel's file. A file that isn't a readable image changes
    // nothing and says why on the status line.
    bool chooseMaster(const QString &path);
    // A drop of files: the first one only; false (refused) when it isn't an image.
    bool acceptDroppedFiles(const QList<QUrl> &urls);
    // A drop of image data: the first item only; false when it isn't an image.
    bool acceptDroppedData(const QList<QByteArray> &items);
    // An image generator's result; "Generated icon loaded — …" on the status line.
    bool acceptGeneratedImage(const QString &path);
    void removeMaster();
    // The shown project's master, decoded once per stored picture.
    std::optional<QImage> master(const IconProject &project) const;
    std::optional<QImage> currentMaster() const;

    void setTint(const QColor &color);

    bool includeMac() const { return m_includeMac; }
    void setIncludeMac(bool include);
    QString conceptPrompt() const { return m_concept; }
    void setConceptPrompt(const QString &text) { m_concept = text; }

    // ---- Export -------------------------------------------------------------------------
    // The chosen path with ".appiconset" added when it has no such ending.
    static QString exportPath(const QString &chosen);
    // What is at the export path now; a foreign target needs the user's yes.
    static GeneratedFolder::Target exportTarget(const QString &path);
    // Writes the shown project's master as an icon set at `path`, built
    // beside it and swapped in. Our own earlier icon set there is replaced;
    // anything else only with `replaceForeign` (it goes to the trash).
    // "Saved <name> — …" or "Export failed: <reason>" on the status line.
    bool exportIconSet(const QString &path, bool replaceForeign);
    static constexpr const char *iconSetKind = "icon set";

private:
    void copyContent(const IconProject &source, IconProject &copy) const override;
    bool setMasterImage(const QImage &image);

    bool m_includeMac = true;
    QString m_concept;

    StoredImageCache m_images;
};
