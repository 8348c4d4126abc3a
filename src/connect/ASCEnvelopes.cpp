/*
 * Turns the bytes of App Store Connect's JSON answers into plain structs. Each answer's decode
 * gives the body and a lambda to JsonApi::decode; that lambda reads the root and passes further
 * readers down for the objects and arrays inside it. Members read with an optional call end up as
 * std::optional, while the plain calls are for members the answer must have. ToOne, Links and
 * PagingTotal are shared readers, and linkedID, nextLink and pagingTotal flatten their results for
 * callers. ASCService::decoded may run a decode on a worker thread when the body is large, so the
 * functions keep no state between calls.
 */
#include "connect/ASCEnvelopes.h"

#include <tuple>
#include <utility>

namespace ASCEnvelope {

using JsonApi::Object;

// An absent `data` gives a relationship that is there but links to nothing, which linkedID reports
// just like a missing relationship. The signature is that of a reader, so the envelopes below pass
// ToOne::decode by name to optionalObject.
ToOne ToOne::decode(const Object &object) {
    ToOne relationship;
    relationship.data = object.optionalObject("data", [](const Object &data) { return Data{data.string("id")}; });
    return relationship;
}

// Three levels can say something here: no relationship, a relationship without data, and a linked
// id. The first two both give nullopt, and the order of the test matters because the second half
// dereferences the first.
std::optional<QString> linkedID(const std::optional<ToOne> &relationship) {
    if (!relationship || !relationship->data) return std::nullopt;
    return relationship->data->id;
}

Links Links::decode(const Object &object) { return Links{object.optionalString("next")}; }

// A missing links object and a links object without `next` give the same nullopt, so a caller that
// pages has a single end condition.
std::optional<QString> nextLink(const std::optional<Links> &links) { return links ? links->next : std::nullopt; }

PagingTotal PagingTotal::decode(const Object &object) {
    // The reader itself returns an optional, so this is an optional inside an optional: the outer
    // one is empty without `paging`, the inner one without `total`. value_or(std::nullopt) below
    // folds both into one empty total.
    const auto paging = object.optionalObject("paging", [](const Object &p) { return p.optionalInteger("total"); });
    return PagingTotal{paging.value_or(std::nullopt)};
}

// A total of 0 is a real value and differs from nullopt, so callers must test for presence and not
// for a non-zero number.
std::optional<qint64> pagingTotal(const std::optional<PagingTotal> &meta) { return meta ? meta->total : std::nullopt; }

// Keeps just the new object's id; whatever else the answer repeats about the created object is
// ignored.
Created::Resp Created::Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.object("data", [](const Object &data) { return data.string("id"); })};
    });
}

AppsResponse AppsResponse::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        AppsResponse response;
        response.data = root.array("data", [](const Object &item) {
            App app;
            app.id = item.string("id");
            // Attributes are required for an app, though each text inside them may be missing.
            // Several envelopes below make the whole object optional instead, and the struct
            // member's type in the header has to agree with the call used here.
            app.attributes = item.object("attributes", [](const Object &a) {
                // The values fill Attrs by position, in the order the header declares its members.
                // All four have the same type, so swapping two here or in the header still
                // compiles and puts, say, the sku in bundleId. The same holds for the other braced
                // Attrs and Rels below.
                return App::Attrs{a.optionalString("name"), a.optionalString("bundleId"), a.optionalString("sku"),
                                  a.optionalString("primaryLocale")};
            });
            return app;
        });
        response.links = root.optionalObject("links", Links::decode);
        return response;
    });
}

namespace FetchAppInfos {
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            // An item without attributes still counts: it is kept with its id and an empty
            // optional, so readers must check attributes before looking at a state.
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                return Attrs{a.optionalString("appStoreState"), a.optionalString("state")};
            });
            return out;
        })};
    });
}
}

namespace FetchAppInfoLocalizations {
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            // Required here, so readers can use attributes directly; only the locale, name and
            // subtitle inside need a check.
            out.attributes = item.object("attributes", [](const Object &a) {
                return Attrs{a.optionalString("locale"), a.optionalString("name"), a.optionalString("subtitle")};
            });
            return out;
        })};
    });
}
}

namespace FetchVersionLocalizations {
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.object("attributes", [](const Object &a) {
                return Attrs{a.optionalString("locale"), a.optionalString("description"), a.optionalString("keywords"),
                             a.optionalString("promotionalText"), a.optionalString("whatsNew")};
            });
            return out;
        })};
    });
}
}

namespace FetchBuilds {
// A build and the objects it links to arrive apart: relationships hold only ids, and the objects
// themselves are in `included`. Nothing is joined here; a reader takes linkedID of a relationship
// and looks for the Inc with that id, using type to tell the kinds of object apart.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        Resp response;
        response.data = root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                Attrs attrs;
                attrs.version = a.optionalString("version");
                attrs.uploadedDate = a.optionalString("uploadedDate");
                attrs.expirationDate = a.optionalString("expirationDate");
                attrs.processingState = a.optionalString("processingState");
                // Absent and false stay distinct: nullopt means the answer didn't say whether the
                // build has expired.
                attrs.expired = a.optionalBoolean("expired");
                return attrs;
            });
            out.relationships = item.optionalObject("relationships", [](const Object &r) {
                return Rels{r.optionalObject("preReleaseVersion", ToOne::decode),
                            r.optionalObject("betaAppReviewSubmission", ToOne::decode)};
            });
            return out;
        });
        // One Inc shape serves both kinds of included object, so attributes that an entry doesn't
        // carry are simply absent. The list itself is optional too, which keeps a missing
        // `included` apart from an empty one.
        response.included = root.optionalArray("included", [](const Object &entry) {
            Inc inc;
            inc.id = entry.string("id");
            inc.type = entry.string("type");
            inc.attributes = entry.optionalObject("attributes", [](const Object &a) {
                return Inc::Attrs{a.optionalString("version"), a.optionalString("betaReviewState")};
            });
            return inc;
        });
        return response;
    });
}
}

namespace FetchBetaGroups {
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        // Resp is filled by position, the array first and the links second. A braced list is
        // evaluated from left to right, so `data` is also read before `links`.
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                Attrs attrs;
                attrs.name = a.optionalString("name");
                attrs.isInternalGroup = a.optionalBoolean("isInternalGroup");
                attrs.publicLinkEnabled = a.optionalBoolean("publicLinkEnabled");
                attrs.publicLink = a.optionalString("publicLink");
                attrs.createdDate = a.optionalString("createdDate");
                return attrs;
            });
            return out;
        }), root.optionalObject("links", Links::decode)};
    });
}
}

namespace FetchBetaTesters {
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        Resp response;
        response.data = root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                return Attrs{a.optionalString("email"), a.optionalString("firstName"), a.optionalString("lastName"),
                             a.optionalString("inviteType"), a.optionalString("state")};
            });
            out.relationships = item.optionalObject("relationships", [](const Object &r) {
                Rels rels;
                // Not a ToOne, since a tester can be in several groups. A missing betaGroups stays
                // nullopt, while one that is there without `data` becomes an empty list, so "not
                // told" can be kept apart from "no groups listed".
                rels.betaGroups = r.optionalObject("betaGroups", [](const Object &groups) {
                    QStringList ids;
                    // value_or returns a list of its own, which the loop keeps alive until it
                    // ends, so the reference and the move out of each id are valid. Every linkage
                    // needs an id.
                    for (auto &id : groups.optionalArray("data", [](const Object &linkage) { return linkage.string("id"); }).value_or(QList<QString>()))
                        ids.append(std::move(id));
                    return ids;
                });
                return rels;
            });
            return out;
        });
        response.links = root.optionalObject("links", Links::decode);
        return response;
    });
}
}

namespace FetchTerritories {
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        Resp response;
        response.data = root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) { return Attrs{a.optionalString("currency")}; });
            return out;
        });
        response.links = root.optionalObject("links", Links::decode);
        return response;
    });
}
}

namespace FetchAppAvailability {
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        // `data` is a single object here and is required, so Resp holds an Item and not a list or
        // an optional.
        return Resp{root.object("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                return Attrs{a.optionalBoolean("availableInNewTerritories")};
            });
            return out;
        })};
    });
}
}

namespace FetchTerritoryAvailabilities {
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        Resp response;
        response.data = root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                // The first two values are both optional booleans, so their order alone decides
                // which is available and which is preOrderEnabled. The release date stays text.
                return Attrs{a.optionalBoolean("available"), a.optionalBoolean("preOrderEnabled"), a.optionalString("releaseDate")};
            });
            out.relationships = item.optionalObject("relationships", [](const Object &r) {
                return Rels{r.optionalObject("territory", ToOne::decode)};
            });
            return out;
        });
        response.links = root.optionalObject("links", Links::decode);
        return response;
    });
}
}

namespace FetchPriceSchedule {
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        // Unlike the availability above, a schedule may be missing from the answer: `data` is then
        // nullopt and there is no id to ask for manual prices with.
        return Resp{root.optionalObject("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.relationships = item.optionalObject("relationships", [](const Object &r) {
                return Rels{r.optionalObject("baseTerritory", ToOne::decode)};
            });
            return out;
        })};
    });
}
}

namespace FetchManualPrices {
// An item carries its date range and two links but no amount. The amount is found by following
// appPricePoint's id to the entry in `included`, whose customerPrice and proceeds are kept as
// text, exactly as sent, without passing through a floating-point number.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        Resp response;
        response.data = root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                return Item::Attrs{a.optionalString("startDate"), a.optionalString("endDate")};
            });
            out.relationships = item.optionalObject("relationships", [](const Object &r) {
                return Rels{r.optionalObject("appPricePoint", ToOne::decode), r.optionalObject("territory", ToOne::decode)};
            });
            return out;
        });
        response.included = root.optionalArray("included", [](const Object &entry) {
            Inc inc;
            inc.id = entry.string("id");
            inc.type = entry.string("type");
            inc.attributes = entry.optionalObject("attributes", [](const Object &a) {
                return Inc::Attrs{a.optionalString("customerPrice"), a.optionalString("proceeds")};
            });
            return inc;
        });
        response.links = root.optionalObject("links", Links::decode);
        return response;
    });
}
}

namespace FetchReviewSubmissions {
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        // Only the ids are read, as many as the answer lists; an empty array gives an empty list.
        return Resp{root.array("data", [](const Object &item) { return Item{item.string("id")}; })};
    });
}
}

namespace FetchReviewSubmissionItems {
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            // `state` sits directly in Item, without an Attrs struct, so the nested optional is
            // flattened: missing attributes and missing state both give nullopt.
            out.state = item.optionalObject("attributes", [](const Object &a) { return a.optionalString("state"); }).value_or(std::nullopt);
            const auto linked = item.optionalObject("relationships", [](const Object &r) {
                return std::pair{r.optionalObject("appStoreVersion", ToOne::decode), r.optionalObject("appEvent", ToOne::decode)};
            });
            // Without a relationships object both links keep their initial nullopt. The pair's
            // order, version then event, must match the order in tie, because both are ToOne and a
            // swap would compile.
            if (linked) std::tie(out.appStoreVersion, out.appEvent) = *linked;
            return out;
        }), root.optionalArray("included", [](const Object &entry) {
            Inc inc;
            inc.id = entry.string("id");
            inc.type = entry.string("type");
            inc.attributes = entry.optionalObject("attributes", [](const Object &a) {
                return Inc::Attrs{a.optionalString("versionString"), a.optionalString("referenceName")};
            });
            return inc;
        })};
    });
}
}

// Attributes are required for each version, but all six texts within them may be absent. Links
// aren't read, so the result covers the one answer and can't lead to a next page.
VersionsResponse VersionsResponse::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        VersionsResponse response;
        response.data = root.array("data", [](const Object &item) {
            Version version;
            version.id = item.string("id");
            version.attributes = item.object("attributes", [](const Object &a) {
                return Version::Attrs{a.optionalString("versionString"), a.optionalString("appStoreState"),
                                      a.optionalString("appVersionState"), a.optionalString("platform"),
                                      a.optionalString("createdDate"), a.optionalString("releaseType")};
            });
            return version;
        });
        return response;
    });
}

namespace {
// A customer review response, as a review list includes it or the review's own response answers.
ReviewsResponse::Included decodeIncludedResponse(const Object &entry) {
    // Shared by the review list and the single response, so a change here affects both. The type
    // is read before the id, and attributes are required for every entry passed in.
    ReviewsResponse::Included included;
    included.type = entry.string("type");
    included.id = entry.string("id");
    included.attributes = entry.object("attributes", [](const Object &a) {
        return ReviewsResponse::Included::Attrs{a.optionalString("responseBody"), a.optionalString("lastModifiedDate"), a.optionalString("state")};
    });
    return included;
}
}   // namespace

ReviewsResponse ReviewsResponse::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        ReviewsResponse response;
        response.data = root.array("data", [](const Object &item) {
            Review review;
            review.id = item.string("id");
            review.attributes = item.object("attributes", [](const Object &a) {
                Review::Attrs attrs;
                // An integer or nothing: a review without a rating stays distinct from one with a
                // rating of 0.
                attrs.rating = a.optionalInteger("rating");
                attrs.title = a.optionalString("title");
                attrs.body = a.optionalString("body");
                attrs.reviewerNickname = a.optionalString("reviewerNickname");
                attrs.createdDate = a.optionalString("createdDate");
                attrs.territory = a.optionalString("territory");
                return attrs;
            });
            review.relationships = item.optionalObject("relationships", [](const Object &r) {
                // Holds the id of the developer's response, to be matched with an entry in
                // `included`; a review without one gives no linked id.
                return Review::Relationships{r.optionalObject("response", ToOne::decode)};
            });
            return review;
        });
        // The free function is the reader for each entry, whatever its type, so an included object
        // of another kind would also have to carry type, id and attributes.
        response.included = root.optionalArray("included", decodeIncludedResponse);
        response.links = root.optionalObject("links", Links::decode);
        response.meta = root.optionalObject("meta", PagingTotal::decode);
        return response;
    });
}

ReviewResponseResponse ReviewResponseResponse::decode(const QByteArray &body) {
    // A review without a response is a normal answer here, not a failure: `data` is null and the
    // result is an empty optional.
    return JsonApi::decode(body, [](const Object &root) { return ReviewResponseResponse{root.optionalObject("data", decodeIncludedResponse)}; });
}

}
