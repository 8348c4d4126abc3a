/*
 * Ties the fields of an update feed to named columns through member pointers, in one list that
 * schema() hands out by reference.
 */
#include "store/SparkleConfig.h"

using namespace Storage;

// The id has no entry here; among the listed fields fileLength is the only integer.
const Schema<SparkleConfig> &SparkleConfig::schema() {
    // Made once, on the first call, so the returned reference outlives the call.
    static const Schema<SparkleConfig> schema{
        column("feedTitle", &SparkleConfig::feedTitle),
        column("feedLink", &SparkleConfig::feedLink),
        column("feedDescription", &SparkleConfig::feedDescription),
        column("version", &SparkleConfig::version),
        column("shortVersion", &SparkleConfig::shortVersion),
        column("minimumSystemVersion", &SparkleConfig::minimumSystemVersion),
        column("releaseNotes", &SparkleConfig::releaseNotes),
        column("downloadURL", &SparkleConfig::downloadURL),
        column("fileLength", &SparkleConfig::fileLength),
        column("edSignature", &SparkleConfig::edSignature),
        column("publicKeyHint", &SparkleConfig::publicKeyHint),
        column("lastAppcastXML", &SparkleConfig::lastAppcastXML),
        column("createdAt", &SparkleConfig::createdAt),
        column("updatedAt", &SparkleConfig::updatedAt),
    };
    return schema;
}
