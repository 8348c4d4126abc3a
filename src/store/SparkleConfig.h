#pragma once

#include "store/Schema.h"

// One Sparkle update feed with its current release and the appcast made last.
struct SparkleConfig {
    static constexpr ModelType modelType = ModelType::SparkleConfig;
    static const Storage::Schema<SparkleConfig> &schema();

    PersistentId id;
    QString feedTitle = QStringLiteral("My App");
    QString feedLink = QStringLiteral("https://example.com/appcast.xml");
    QString feedDescription = QStringLiteral("Most recent changes.");
    QString version = QStringLiteral("1");          // build number
    QString shortVersion = QStringLiteral("1.0");   // user-visible version
    QString minimumSystemVersion = QStringLiteral("14.0");
    QString releaseNotes;
    QString downloadURL = QStringLiteral("https://example.com/MyApp-1.0.zip");
    qint64 fileLength = 0;
    QString edSignature;     // Base64 Ed25519 signature of the archive
    QString publicKeyHint;   // Base64 raw Ed25519 public key
    QString lastAppcastXML;
    QDateTime createdAt = modelNow();
    QDateTime updatedAt = modelNow();
};
