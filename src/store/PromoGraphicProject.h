/*
 * Describes a promo graphic as a plain record whose choices are kept as text and read through
 * typed accessors. A stored preset goes from presetRaw through fromRawValue() to a PromoPreset,
 * and pixelSize() turns that into the canvas. Palette, text colour and artwork are likewise worked
 * out from their stored fields at each call. The setters change only those fields in memory and
 * leave updatedAt as it was.
 */
#pragma once

#include "store/BackgroundPalette.h"
#include "store/ImageCoding.h"
#include "store/RawEnum.h"
#include "store/Schema.h"

#include <QSize>

// The promo-graphic canvases; a graphic is rendered at exactly this size.
enum class PromoPreset { productHuntCover, ogImage, xPost, landingHero, instagramSquare };

template <>
struct RawValues<PromoPreset> {
    // These texts are what presetRaw holds, so rewording one makes records saved with the old text
    // read as ogImage. allCases() lists the presets in this order.
    static constexpr std::pair<PromoPreset, QStringView> cases[] = {
        {PromoPreset::productHuntCover, u"Product Hunt cover"},
        {PromoPreset::ogImage, u"Open Graph"},
        {PromoPreset::xPost, u"X / Twitter post"},
        {PromoPreset::landingHero, u"Landing hero"},
        {PromoPreset::instagramSquare, u"Instagram square"},
    };
};

QSize pixelSize(PromoPreset preset);

enum class HeadlineAlignment { leading, center, trailing };

template <>
struct RawValues<HeadlineAlignment> {
    // Persisted in alignmentRaw; a record whose text is no longer listed here reads as leading.
    static constexpr std::pair<HeadlineAlignment, QStringView> cases[] = {
        {HeadlineAlignment::leading, u"leading"},
        {HeadlineAlignment::center, u"center"},
        {HeadlineAlignment::trailing, u"trailing"},
    };
};

// A promotional graphic for places outside the App Store.
struct PromoGraphicProject {
    static constexpr ModelType modelType = ModelType::PromoGraphicProject;
    static const Storage::Schema<PromoGraphicProject> &schema();
    static PromoGraphicProject create(const QString &name);

    PersistentId id;
    QString name = QStringLiteral("Untitled promo");
    QString conceptText;   // `concept` (a C++ keyword): what the hero art should show
    QString headline = QStringLiteral("Ship something beautiful.");
    QString subheadline;
    // Has to match the ogImage text in RawValues letter for letter, as nothing ties the two
    // together.
    QString presetRaw = QStringLiteral("Open Graph");
    // Needs at least one palette, since first() must not be called on an empty list.
    QString paletteID = BackgroundPalette::all().first().id;
    QString alignmentRaw = QStringLiteral("leading");
    // The text starts as opaque white: all four components at 1, on a scale from 0 to 1.
    double textRed = 1;
    double textGreen = 1;
    double textBlue = 1;
    double textAlpha = 1;
    QDateTime createdAt = modelNow();
    QDateTime updatedAt = modelNow();
    ExternalData artworkData;   // PNG

    // Text that matches no case exactly, such as "open graph" in lower case, gives ogImage and
    // leaves presetRaw untouched.
    PromoPreset preset() const { return fromRawValue(presetRaw, PromoPreset::ogImage); }
    void setPreset(PromoPreset preset) { presetRaw = rawValue(preset); }
    HeadlineAlignment alignment() const { return fromRawValue(alignmentRaw, HeadlineAlignment::leading); }
    const BackgroundPalette &palette() const { return BackgroundPalette::named(paletteID); }
    RgbaColor textColor() const { return {textRed, textGreen, textBlue, textAlpha}; }
    // The four targets are all doubles, so passing them in another order would still compile and
    // swap the channels.
    void setTextColor(const RgbaColor &color) { color.assignTo(textRed, textGreen, textBlue, textAlpha); }

    std::optional<QImage> artwork() const { return ImageCoding::decode(artworkData); }
    // Stores PNG bytes; no image clears. False when encoding failed (the previous bytes stay).
    bool setArtwork(const std::optional<QImage> &image) { return ImageCoding::assign(artworkData, image); }
};
