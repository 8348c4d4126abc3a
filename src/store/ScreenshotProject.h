#pragma once

#include "store/BackgroundPalette.h"
#include "store/ImageCoding.h"
#include "store/RawEnum.h"
#include "store/Schema.h"

#include <QSize>

enum class HeadlinePosition { top, bottom };

template <>
struct RawValues<HeadlinePosition> {
    static constexpr std::pair<HeadlinePosition, QStringView> cases[] = {
        {HeadlinePosition::top, u"top"},
        {HeadlinePosition::bottom, u"bottom"},
    };
};

// The store's screenshot canvases; renders, exports and uploads use exactly these sizes.
enum class CanvasPreset { iPhone69, iPhone65, iPad13, macBook };

template <>
struct RawValues<CanvasPreset> {
    static constexpr std::pair<CanvasPreset, QStringView> cases[] = {
        {CanvasPreset::iPhone69, u"iPhone 6.9\""},
        {CanvasPreset::iPhone65, u"iPhone 6.5\""},
        {CanvasPreset::iPad13, u"iPad 13\""},
        {CanvasPreset::macBook, u"Mac"},
    };
};

QSize pixelSize(CanvasPreset preset);
bool isPhone(CanvasPreset preset);

// One App Store screenshot composition. Its headline and subheadline are those
// of `primaryLocale`; further locales are ScreenshotLocaleEntry children
// (store.children<ScreenshotLocaleEntry>(project.id)), deleted with it.
struct ScreenshotProject {
    static constexpr ModelType modelType = ModelType::ScreenshotProject;
    static const Storage::Schema<ScreenshotProject> &schema();
    static ScreenshotProject create(const QString &name);

    PersistentId id;
    QString name = QStringLiteral("Untitled screenshot");
    QString headline = QStringLiteral("The fastest way to ship.");
    QString subheadline = QStringLiteral("Beautiful, native, and built for indie devs.");
    QString headlinePositionRaw = QStringLiteral("top");
    QString presetRaw = rawValue(CanvasPreset::iPhone69);
    QString paletteID = BackgroundPalette::all().first().id;
    bool deviceFrame = true;
    double textRed = 1;
    double textGreen = 1;
    double textBlue = 1;
    double textAlpha = 1;
    QDateTime createdAt = modelNow();
    QDateTime updatedAt = modelNow();
    ExternalData screenshotData;        // PNG
    ExternalData backgroundImageData;   // PNG
    QString primaryLocale = QStringLiteral("en-US");
    bool useCustomPalette = false;
    double customTopRed = 0;
    double customTopGreen = 0;
    double customTopBlue = 0;
    double customBottomRed = 0;
    double customBottomGreen = 0;
    double customBottomBlue = 0;

    // Typed access. Reading never rewrites the stored text.
    CanvasPreset preset() const { return fromRawValue(presetRaw, CanvasPreset::iPhone69); }
    void setPreset(CanvasPreset preset) { presetRaw = rawValue(preset); }
    HeadlinePosition headlinePosition() const { return fromRawValue(headlinePositionRaw, HeadlinePosition::top); }
    const BackgroundPalette &palette() const { return BackgroundPalette::named(paletteID); }
    // The gradient stops: the custom colours while useCustomPalette, else the palette's.
    RgbaColor topColor() const;
    RgbaColor bottomColor() const;
    RgbaColor textColor() const { return {textRed, textGreen, textBlue, textAlpha}; }
    void setTextColor(const RgbaColor &color);

    std::optional<QImage> screenshotImage() const { return ImageCoding::decode(screenshotData); }
    std::optional<QImage> backgroundImage() const { return ImageCoding::decode(backgroundImageData); }
    // Store PNG bytes; no image clears. False when encoding failed (the previous bytes stay).
    bool setScreenshotImage(const std::optional<QImage> &image) { return ImageCoding::assign(screenshotData, image); }
    bool setBackgroundImage(const std::optional<QImage> &image) { return ImageCoding::assign(backgroundImageData, image); }
};
