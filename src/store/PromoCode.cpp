/*
 * Maps promo codes to named columns, with the batch as owner, and creates codes that have no
 * identifier or batch yet.
 */
#include "store/PromoCode.h"

using namespace Storage;

const Schema<PromoCode> &PromoCode::schema() {
    // Built once, on the first call; later calls share it.
    static const Schema<PromoCode> schema{
        column("code", &PromoCode::code),
        column("isRedeemed", &PromoCode::isRedeemed),
        column("recipient", &PromoCode::recipient),
        column("redeemedAt", &PromoCode::redeemedAt),
        column("note", &PromoCode::note),
        column("addedAt", &PromoCode::addedAt),
        owner("batch", &PromoCode::batch, ModelType::PromoCodeBatch),
    };
    return schema;
}

PromoCode PromoCode::create(const QString &code) {
    PromoCode promo;
    promo.code = code;
    return promo;
}
