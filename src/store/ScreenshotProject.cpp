/*
 * Supplies a screenshot project's canvas sizes, column list and colours. topColor() and
 * bottomColor() choose between the custom fields and the named palette at each call, so switching
 * useCustomPalette back and forth loses neither choice.
 */
#include "store/ScreenshotProject.h"

using namespace Storage;

QSize pixelSize(CanvasPreset preset) {
    switch (preset) {
    case CanvasPreset::iPhone69: return {1290, 2796};
    case CanvasPreset::iPhone65: return {1242, 2688};
    case CanvasPreset::iPad13: return {2064, 2752};
    case CanvasPreset::macBook: return {2880, 1800};
    }
    // Only a value outside the enumerators gets here; it receives the iPhone69 size, the same
    // preset that preset() falls back to.
    return {1290, 2796};
}

// A new phone preset has to be added here as well as in pixelSize() and RawValues, or it counts as
// a non-phone.
bool isPhone(CanvasPreset preset) { return preset == CanvasPreset::iPhone69 || preset == CanvasPreset::iPhone65; }

const Schema<ScreenshotProject> &ScreenshotProject::schema() {
    // External columns are matched by their order among themselves: screenshotData, at index 13,
    // leaves a null in values and takes data entry 0, and backgroundImageData, at index 14, takes
    // entry 1.
    static const Schema<ScreenshotProject> schema{
        column("name", &ScreenshotProject::name),
        column("headline", &ScreenshotProject::headline),
        column("subheadline", &ScreenshotProject::subheadline),
        column("headlinePositionRaw", &ScreenshotProject::headlinePositionRaw),
        column("presetRaw", &ScreenshotProject::presetRaw),
        column("paletteID", &ScreenshotProject::paletteID),
        column("deviceFrame", &ScreenshotProject::deviceFrame),
        column("textRed", &ScreenshotProject::textRed),
        column("textGreen", &ScreenshotProject::textGreen),
        column("textBlue", &ScreenshotProject::textBlue),
        column("textAlpha", &ScreenshotProject::textAlpha),
        column("createdAt", &ScreenshotProject::createdAt),
        column("updatedAt", &ScreenshotProject::updatedAt),
        column("screenshotData", &ScreenshotProject::screenshotData),
        column("backgroundImageData", &ScreenshotProject::backgroundImageData),
        column("primaryLocale", &ScreenshotProject::primaryLocale),
        column("useCustomPalette", &ScreenshotProject::useCustomPalette),
        column("customTopRed", &ScreenshotProject::customTopRed),
        column("customTopGreen", &ScreenshotProject::customTopGreen),
        column("customTopBlue", &ScreenshotProject::customTopBlue),
        column("customBottomRed", &ScreenshotProject::customBottomRed),
        column("customBottomGreen", &ScreenshotProject::customBottomGreen),
        column("customBottomBlue", &ScreenshotProject::customBottomBlue),
    };
    return schema;
}

ScreenshotProject ScreenshotProject::create(const QString &name) {
    ScreenshotProject project;
    project.name = name;
    return project;
}

RgbaColor ScreenshotProject::topColor() const {
    // Custom stops have no stored opacity and are fully opaque. Their components start at 0, so
    // turning the flag on before choosing colours gives black.
    if (useCustomPalette) return {customTopRed, customTopGreen, customTopBlue, 1};
    return palette().top;
}

RgbaColor ScreenshotProject::bottomColor() const {
    // Tests the same flag as topColor(), so both ends of the gradient come from one source.
    if (useCustomPalette) return {customBottomRed, customBottomGreen, customBottomBlue, 1};
    return palette().bottom;
}

// Components are copied as given, without clamping to the 0 to 1 range.
void ScreenshotProject::setTextColor(const RgbaColor &color) {
    textRed = color.red;
    textGreen = color.green;
    textBlue = color.blue;
    textAlpha = color.alpha;
}
