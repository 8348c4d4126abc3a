/*
 * Turns the JSON bodies of App Store Connect answers, and of one iTunes lookup, into the plain
 * structs of the header. A Resp::decode hands the body and a lambda to JsonApi::decode; the lambda
 * gets the root object and builds the result from the inside out, attributes into items and items
 * into the list. The choice of accessor sets the contract: string, object and array make a member
 * required, so its absence is a decoding failure, while the optional forms leave an empty
 * std::optional for the caller to test. The decoders share no state and can run in any order.
 */
#include "connect/ASCMediaEnvelopes.h"

namespace ASCEnvelope {

using JsonApi::Object;

// Passed as the element decoder wherever an image appears, for screenshots, preview frames and
// event images. The three members are independently optional, so a template without a size still
// decodes; whoever fills in the address must test each one.
ImageAsset ImageAsset::decode(const Object &object) {
    ImageAsset asset;
    asset.templateUrl = object.optionalString("templateUrl");
    asset.width = object.optionalInteger("width");
    asset.height = object.optionalInteger("height");
    return asset;
}

namespace FetchScreenshots {
// Only the id is required of a screenshot. {"data":[{"id":"7"}]} gives one item with id "7" and no
// attributes, so reading the delivery state means testing three optionals in turn: attributes,
// assetDeliveryState, state.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                // Attrs is filled by position here, so the order of these arguments has to follow
                // the order of its fields in the header.
                return Attrs{a.optionalString("fileName"), a.optionalObject("assetDeliveryState", [](const Object &state) {
                                 return DeliveryState{state.optionalString("state")};
                             })};
            });
            return out;
        })};
    });
}
}

namespace FetchScreenshotSets {
// Unlike the screenshots themselves, a set must have attributes, because Item holds Attrs by
// value. {"id":"7","attributes":{}} decodes with an empty screenshotDisplayType; {"id":"7"} fails
// the whole answer, not just that item.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.object("attributes", [](const Object &a) { return Attrs{a.optionalString("screenshotDisplayType")}; });
            return out;
        })};
    });
}
}

namespace FetchPreviewSets {
// Same rules as the screenshot sets, attributes required and the type inside them optional; the
// type is read from previewType instead.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.object("attributes", [](const Object &a) { return Attrs{a.optionalString("previewType")}; });
            return out;
        })};
    });
}
}

namespace ReserveScreenshot {
// The answer to a create holds one object under data, not an array, hence object() here. The event
// screenshot reservation is an alias of this namespace, so a member made required here becomes
// required for both creates.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.object("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.object("attributes", [](const Object &a) {
                // A missing uploadOperations stays distinct from an empty list: the reservation
                // decodes either way, and the caller has to handle having an id but nothing to
                // upload to.
                return Attrs{a.optionalArray("uploadOperations", ASC::ScreenshotUploadOperation::decode)};
            });
            return out;
        })};
    });
}
}

namespace FetchScreenshotAssets {
// Reads the same resources as FetchScreenshots but keeps the image instead of the delivery state,
// so neither result can stand in for the other.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                return Attrs{a.optionalString("fileName"), a.optionalObject("imageAsset", ImageAsset::decode)};
            });
            return out;
        })};
    });
}
}

namespace FetchPreviewAssets {
// Both forms of the poster frame are decoded side by side and neither is preferred here; an answer
// may fill one, both or none.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                Attrs attrs;
                attrs.fileName = a.optionalString("fileName");
                attrs.videoUrl = a.optionalString("videoUrl");
                // The newer form has one level more:
                // {"previewFrameImage":{"image":{"templateUrl":…}}} against
                // {"previewImage":{"templateUrl":…}}. The wrapper can be present while its image
                // is absent, so both levels need a test.
                attrs.previewFrameImage = a.optionalObject("previewFrameImage", [](const Object &frame) {
                    return PreviewFrameImage{frame.optionalObject("image", ImageAsset::decode)};
                });
                attrs.previewImage = a.optionalObject("previewImage", ImageAsset::decode);
                return attrs;
            });
            return out;
        })};
    });
}
}

namespace FetchAppIconURL {
// This answer isn't JSON:API: the list is under results and its items carry no id. An empty
// results array gives an empty list, while a body without results fails to decode.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("results", [](const Object &item) { return Item{item.optionalString("artworkUrl512")}; })};
    });
}
}

namespace FetchAnalyticsReportRequests {
// An absent stoppedDueToInactivity stays an empty optional and isn't turned into false, so the
// caller decides what an unstated value means.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                return Attrs{a.optionalString("accessType"), a.optionalBoolean("stoppedDueToInactivity")};
            });
            return out;
        })};
    });
}
}

namespace FetchAnalyticsReports {
// name and category have the same type and are set by position; swapping them would compile and
// silently exchange the two.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                return Attrs{a.optionalString("name"), a.optionalString("category")};
            });
            return out;
        })};
    });
}
}

namespace FetchReportInstances {
// processingDate is passed on as the text received; no date is parsed or checked here, so a
// malformed one doesn't fail the decode.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) { return Attrs{a.optionalString("processingDate")}; });
            return out;
        })};
    });
}
}

namespace FetchReportSegments {
// A segment without an id decodes, since none is asked for. One without attributes still takes its
// place in the list, so an item doesn't guarantee a url or a checksum.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            return Item{item.optionalObject("attributes", [](const Object &a) {
                return Attrs{a.optionalString("checksum"), a.optionalString("url")};
            })};
        })};
    });
}
}

namespace FetchDiagnosticSignatures {
// weight is read with optionalNumber into a double rather than as an integer, which keeps
// fractions such as 0.25.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                return Attrs{a.optionalString("diagnosticType"), a.optionalString("signature"), a.optionalNumber("weight")};
            });
            return out;
        })};
    });
}
}

// Keeps two cases apart: {} gives no list at all, {"data":[]} gives an empty one.
// {"data":[{"id":"5"}]} gives one entry, and an entry without an id fails the decode.
ToMany ToMany::decode(const Object &object) {
    return ToMany{object.optionalArray("data", [](const Object &item) { return Data{item.string("id")}; })};
}

namespace FetchCustomProductPages {
// Pages and their versions arrive in separate lists, data and included, and are not joined here.
// The caller links them by matching the ids under a page's appCustomProductPageVersions with the
// ids in included.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        Resp resp;
        resp.data = root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                return Attrs{a.optionalString("name"), a.optionalString("url"), a.optionalBoolean("visible")};
            });
            out.relationships = item.optionalObject("relationships", [](const Object &r) {
                return Rels{r.optionalObject("appCustomProductPageVersions", ToMany::decode)};
            });
            return out;
        });
        // included may be absent altogether. type is required next to id because JSON:API
        // identifies a resource by the pair, so an id alone doesn't tell what kind of entry it is.
        resp.included = root.optionalArray("included", [](const Object &item) {
            Inc inc;
            inc.id = item.string("id");
            inc.type = item.string("type");
            inc.attributes = item.optionalObject("attributes", [](const Object &a) {
                // Inc:: is needed: a bare Attrs would name the attributes of the page (name, url,
                // visible) instead of those of the version.
                return Inc::Attrs{a.optionalString("version"), a.optionalString("state")};
            });
            return inc;
        });
        return resp;
    });
}
}

namespace FetchCustomProductPageLocalizations {
// Nothing but the id is read, so a localization without attributes decodes and an empty data array
// gives an empty list.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) { return Item{item.string("id")}; })};
    });
}
}

namespace FetchEvents {
// The one decoder here that keeps the links of the answer beside its data. They are optional, so
// an answer without them still decodes.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                // Eight optional strings in a row, matched to the fields of Attrs by position
                // alone. A field added or moved in the header must be added or moved here too, or
                // the values land in the wrong fields without a compile error.
                return Attrs{a.optionalString("referenceName"), a.optionalString("badge"), a.optionalString("eventState"),
                             a.optionalString("primaryLocale"), a.optionalString("priority"), a.optionalString("purpose"),
                             a.optionalString("purchaseRequirement"), a.optionalString("deepLink"),
                             a.optionalArray("territorySchedules", [](const Object &schedule) {
                                 // publishStart, eventStart and eventEnd are also positional and
                                 // stay text as received; their order in time isn't checked.
                                 return Schedule{schedule.optionalStrings("territories"), schedule.optionalString("publishStart"),
                                                 schedule.optionalString("eventStart"), schedule.optionalString("eventEnd")};
                             })};
            });
            return out;
        }), root.optionalObject("links", Links::decode)};
    });
}
}

namespace FetchEventLocalizations {
// The four texts are positional as well, in the order locale, name, short description, long
// description.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                return Attrs{a.optionalString("locale"), a.optionalString("name"), a.optionalString("shortDescription"),
                             a.optionalString("longDescription")};
            });
            return out;
        })};
    });
}
}

namespace FetchEventScreenshots {
// Reads the older and the newer members together, assetType with appEventAssetType and uploaded
// with assetDeliveryState. Assigning by field name keeps the two similar asset types from being
// mixed up.
Resp Resp::decode(const QByteArray &body) {
    return JsonApi::decode(body, [](const Object &root) {
        return Resp{root.array("data", [](const Object &item) {
            Item out;
            out.id = item.string("id");
            out.attributes = item.optionalObject("attributes", [](const Object &a) {
                Attrs attrs;
                attrs.assetType = a.optionalString("assetType");
                attrs.appEventAssetType = a.optionalString("appEventAssetType");
                attrs.fileName = a.optionalString("fileName");
                // Empty means the answer didn't say, which is not the same as false; the delivery
                // state below may then hold the information.
                attrs.uploaded = a.optionalBoolean("uploaded");
                attrs.assetDeliveryState = a.optionalObject("assetDeliveryState", [](const Object &state) {
                    return DeliveryState{state.optionalString("state")};
                });
                attrs.imageAsset = a.optionalObject("imageAsset", ImageAsset::decode);
                return attrs;
            });
            return out;
        })};
    });
}
}

}
