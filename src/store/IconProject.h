#pragma once

#include "store/ImageCoding.h"
#include "store/RgbaColor.h"
#include "store/Schema.h"

// An app icon in the making: a master image (any size) and the tint of the
// tinted home-screen variant.
struct IconProject {
    static constexpr ModelType modelType = ModelType::IconProject;
    static const Storage::Schema<IconProject> &schema();
    static IconProject create(const QString &name);

    PersistentId id;
    QString name = QStringLiteral("Untitled icon");
    QDateTime createdAt = modelNow();
    QDateTime updatedAt = modelNow();
    double tintRed = 0.376;
    double tintGreen = 0.353;
    double tintBlue = 0.945;
    double tintAlpha = 1;
    ExternalData masterImageData;   // PNG

    RgbaColor tint() const { return {tintRed, tintGreen, tintBlue, tintAlpha}; }
    void setTint(const RgbaColor &color) { color.assignTo(tintRed, tintGreen, tintBlue, tintAlpha); }

    std::optional<QImage> masterImage() const { return ImageCoding::decode(masterImageData); }
    // Stores PNG bytes; no image clears. False when encoding failed (the previous bytes stay).
    bool setMasterImage(const std::optional<QImage> &image) { return ImageCoding::assign(masterImageData, image); }
};
