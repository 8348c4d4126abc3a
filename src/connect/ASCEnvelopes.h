#pragma once

#include "connect/JsonApi.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Envelopes of the core operations: for each answer the client reads, the
// members it reads and nothing more, decoded strictly (see JsonApi.h). Each
// operation has its own namespace; `Resp` is the answer, `Item` an element of
// (or the object in) `data`, `Attrs` its attributes, `Inc` an element of
// `included`. A relationship is read only as far as the linked identifier.
namespace ASCEnvelope {

// relationships.<name>: {"data": {"id": …}} with `data` optional and `id` required.
struct ToOne {
    struct Data { QString id; };
    std::optional<Data> data;
    static ToOne decode(const JsonApi::Object &object);
};
// The linked identifier of an optional relationship, if any level is there.
std::optional<QString> linkedID(const std::optional<ToOne> &relationship);

struct Links {
    std::optional<QString> next;
    static Links decode(const JsonApi::Object &object);
};
std::optional<QString> nextLink(const std::optional<Links> &links);

// meta.paging.total: how many items the whole list holds, when the answer says.
struct PagingTotal {
    std::optional<qint64> total;
    static PagingTotal decode(const JsonApi::Object &object);
};
std::optional<qint64> pagingTotal(const std::optional<PagingTotal> &meta);

// The answer of a create: {"data": {"id": …}}.
namespace Created {
struct Resp {
    QString id;
    static Resp decode(const QByteArray &body);
};
}

// GET /v1/apps
struct AppsResponse {
    struct App {
        struct Attrs { std::optional<QString> name, bundleId, sku, primaryLocale; };
        QString id;
        Attrs attributes;
    };
    QList<App> data;
    std::optional<Links> links;
    static AppsResponse decode(const QByteArray &body);
};

// GET /v1/apps/{id}/appInfos
namespace FetchAppInfos {
struct Attrs { std::optional<QString> appStoreState, state; };
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/appInfos/{id}/appInfoLocalizations
namespace FetchAppInfoLocalizations {
struct Attrs { std::optional<QString> locale, name, subtitle; };
struct Item { QString id; Attrs attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/appStoreVersions/{id}/appStoreVersionLocalizations
namespace FetchVersionLocalizations {
struct Attrs { std::optional<QString> locale, description, keywords, promotionalText, whatsNew; };
struct Item { QString id; Attrs attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/builds?include=preReleaseVersion,betaAppReviewSubmission
namespace FetchBuilds {
struct Attrs {
    std::optional<QString> version, uploadedDate, expirationDate, processingState;
    std::optional<bool> expired;
};
struct Rels { std::optional<ToOne> preReleaseVersion, betaAppReviewSubmission; };
struct Item { QString id; std::optional<Attrs> attributes; std::optional<Rels> relationships; };
struct Inc {
    struct Attrs { std::optional<QString> version, betaReviewState; };
    QString id;
    QString type;
    std::optional<Attrs> attributes;
};
struct Resp { QList<Item> data; std::optional<QList<Inc>> included; static Resp decode(const QByteArray &body); };
}

// GET /v1/betaGroups
namespace FetchBetaGroups {
struct Attrs {
    std::optional<QString> name;
    std::optional<bool> isInternalGroup, publicLinkEnabled;
    std::optional<QString> publicLink, createdDate;
};
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; std::optional<Links> links; static Resp decode(const QByteArray &body); };
}

// GET /v1/betaGroups/{id}/betaTesters, paged; GET /v1/betaTesters with the tester's groups
namespace FetchBetaTesters {
struct Attrs { std::optional<QString> email, firstName, lastName, inviteType, state; };
// relationships.betaGroups.data[].id, when asked for.
struct Rels { std::optional<QStringList> betaGroups; };
struct Item { QString id; std::optional<Attrs> attributes; std::optional<Rels> relationships; };
struct Resp { QList<Item> data; std::optional<Links> links; static Resp decode(const QByteArray &body); };
}

// GET /v1/territories, paged
namespace FetchTerritories {
struct Attrs { std::optional<QString> currency; };
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; std::optional<Links> links; static Resp decode(const QByteArray &body); };
}

// GET /v1/apps/{id}/appAvailabilityV2
namespace FetchAppAvailability {
struct Attrs { std::optional<bool> availableInNewTerritories; };
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { Item data; static Resp decode(const QByteArray &body); };
}

// GET /v2/appAvailabilities/{id}/territoryAvailabilities, paged
namespace FetchTerritoryAvailabilities {
struct Attrs { std::optional<bool> available, preOrderEnabled; std::optional<QString> releaseDate; };
struct Rels { std::optional<ToOne> territory; };
struct Item { QString id; std::optional<Attrs> attributes; std::optional<Rels> relationships; };
struct Resp { QList<Item> data; std::optional<Links> links; static Resp decode(const QByteArray &body); };
}

// GET /v1/apps/{id}/appPriceSchedule?include=baseTerritory
namespace FetchPriceSchedule {
struct Rels { std::optional<ToOne> baseTerritory; };
struct Item { QString id; std::optional<Rels> relationships; };
struct Resp { std::optional<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/appPriceSchedules/{id}/manualPrices?include=appPricePoint,territory, paged
namespace FetchManualPrices {
struct Rels { std::optional<ToOne> appPricePoint, territory; };
struct Item {
    struct Attrs { std::optional<QString> startDate, endDate; };
    QString id;
    std::optional<Attrs> attributes;
    std::optional<Rels> relationships;
};
struct Inc {
    struct Attrs { std::optional<QString> customerPrice, proceeds; };
    QString id;
    QString type;
    std::optional<Attrs> attributes;
};
struct Resp {
    QList<Item> data;
    std::optional<QList<Inc>> included;
    std::optional<Links> links;
    static Resp decode(const QByteArray &body);
};
}

// GET /v1/apps/{id}/reviewSubmissions
namespace FetchReviewSubmissions {
struct Item { QString id; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/reviewSubmissions/{id}/items?include=appStoreVersion,appEvent
namespace FetchReviewSubmissionItems {
struct Item {
    QString id;
    std::optional<QString> state;
    std::optional<ToOne> appStoreVersion, appEvent;
};
// The linked versions and events: their version string or reference name.
struct Inc {
    struct Attrs { std::optional<QString> versionString, referenceName; };
    QString id;
    QString type;
    std::optional<Attrs> attributes;
};
struct Resp {
    QList<Item> data;
    std::optional<QList<Inc>> included;
    static Resp decode(const QByteArray &body);
};
}

// GET /v1/apps/{id}/appStoreVersions
struct VersionsResponse {
    struct Version {
        struct Attrs {
            std::optional<QString> versionString, appStoreState, appVersionState, platform, createdDate, releaseType;
        };
        QString id;
        Attrs attributes;
    };
    QList<Version> data;
    static VersionsResponse decode(const QByteArray &body);
};

// GET /v1/apps/{id}/customerReviews?include=response
struct ReviewsResponse {
    struct Review {
        struct Attrs {
            std::optional<qint64> rating;
            std::optional<QString> title, body, reviewerNickname, createdDate, territory;
        };
        struct Relationships { std::optional<ToOne> response; };
        QString id;
        Attrs attributes;
        std::optional<Relationships> relationships;
    };
    struct Included {
        struct Attrs { std::optional<QString> responseBody, lastModifiedDate, state; };
        QString type;   // read before id, unlike the other envelopes' Inc
        QString id;
        Attrs attributes;
    };
    QList<Review> data;
    std::optional<QList<Included>> included;
    std::optional<Links> links;
    std::optional<PagingTotal> meta;
    static ReviewsResponse decode(const QByteArray &body);
};

// GET /v1/customerReviews/{id}/response: the review's response, `data` null when it has none.
struct ReviewResponseResponse {
    std::optional<ReviewsResponse::Included> data;
    static ReviewResponseResponse decode(const QByteArray &body);
};

}
