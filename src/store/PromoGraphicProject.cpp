/*
 * Fixes the canvas size of each promo preset, binds the record's properties to table columns and
 * makes new records from a name. Schema::row() and Schema::object() walk the column list in the
 * order given here, while the identifier stays outside it and is set separately.
 */
#include "store/PromoGraphicProject.h"

using namespace Storage;

QSize pixelSize(PromoPreset preset) {
    switch (preset) {
    case PromoPreset::productHuntCover: return {1270, 760};
    case PromoPreset::ogImage: return {1200, 630};
    case PromoPreset::xPost: return {1200, 675};
    case PromoPreset::landingHero: return {2400, 1200};
    case PromoPreset::instagramSquare: return {1080, 1080};
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the size
    // equals that of ogImage, which preset() also falls back to.
    return {1200, 630};
}

const Schema<PromoGraphicProject> &PromoGraphicProject::schema() {
    // Built once, on the first call. artworkData is an External column, so row() leaves a null in
    // its values slot and carries the bytes in Row::data.
    static const Schema<PromoGraphicProject> schema{
        column("name", &PromoGraphicProject::name),
        column("concept", &PromoGraphicProject::conceptText),
        column("headline", &PromoGraphicProject::headline),
        column("subheadline", &PromoGraphicProject::subheadline),
        column("presetRaw", &PromoGraphicProject::presetRaw),
        column("paletteID", &PromoGraphicProject::paletteID),
        column("alignmentRaw", &PromoGraphicProject::alignmentRaw),
        column("textRed", &PromoGraphicProject::textRed),
        column("textGreen", &PromoGraphicProject::textGreen),
        column("textBlue", &PromoGraphicProject::textBlue),
        column("textAlpha", &PromoGraphicProject::textAlpha),
        column("createdAt", &PromoGraphicProject::createdAt),
        column("updatedAt", &PromoGraphicProject::updatedAt),
        column("artworkData", &PromoGraphicProject::artworkData),
    };
    return schema;
}

PromoGraphicProject PromoGraphicProject::create(const QString &name) {
    PromoGraphicProject project;
    project.name = name;
    return project;
}
