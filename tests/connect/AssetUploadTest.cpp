// The three-step asset upload: reservation, parts sent to the upload host without the token, commit.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "connect/UnansweredWrite.h"
#include "connect/WriteRecords.h"
#include "support/Patience.h"
#include "support/UnansweredWaits.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

using Operation = ASCService::ScreenshotUploadOperation;

// The arguments put offset before length, but Operation takes length before offset, so the two
// swap places here. part(host, "PUT", "/part/3", 8192, 1808) yields length 1808 and offset 8192.
// The path is appended to the host's address as it stands, so it needs its leading slash and any
// query string already encoded.
Operation part(const FakeServer &host, const QString &method, const QString &path, qint64 offset, qint64 length,
               QList<Operation::Header> headers = {}) {
    return Operation{method, host.url().toString() + path, length, offset, headers};
}

// Predictable bytes that differ from one slice to the next. The pattern repeats every 251 bytes,
// which doesn't divide the 4096-byte part size: a slice at 0 starts with 3, one at 4096 with 61
// and one at 8192 with 119. A part sent from the wrong offset therefore fails the body comparison.
QByteArray fileBytes(int size) {
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + 3) % 251);
    return data;
}

// A reservation answer with the given parts.
QByteArray reservationAnswer(const char *type, const QList<Operation> &operations) {
    QJsonArray parts;
    for (const auto &operation : operations) {
        QJsonArray headers;
        // Headers go out as a list of name/value objects, not as one object keyed by name, so
        // their order is kept.
        for (const auto &header : operation.requestHeaders) headers.append(QJsonObject{{"name", header.name}, {"value", header.value}});
        parts.append(QJsonObject{{"method", operation.method}, {"url", operation.url}, {"length", operation.length},
                                 {"offset", operation.offset}, {"requestHeaders", headers}});
    }
    // The id is fixed to "shot9", so a test that lets the upload go on to its commit has to
    // register its PATCH route under that id.
    const QJsonObject data{{"type", QString::fromLatin1(type)}, {"id", "shot9"}, {"attributes", QJsonObject{{"uploadOperations", parts}}}};
    return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}

}

// Calls uploadAssetParts directly, without a reservation or a commit, so the upload host sees just
// the parts and each request can be compared with the operation it came from.
TEST(AssetUpload, EachPartGoesToItsOwnAddressWithItsMethodHeadersAndBytesButNoToken) {
    FakeServer uploadHost;
    uploadHost.on("PUT", "/part/1", FakeServer::text("", 200));
    uploadHost.on("PATCH", "/part/2", FakeServer::text("", 201));
    uploadHost.on("PUT", "/part/3", FakeServer::text("", 204));
    ASCService service;
    // The fake upload host speaks plain http on the loopback address. With httpsOnly the same
    // parts would be refused before anything is sent.
    service.setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);

    const QByteArray data = fileBytes(10'000);
    // The ranges meet without a gap: 0 to 4095, 4096 to 8191, then the remaining 1808 bytes, which
    // end exactly at 10,000. The last part is shorter on purpose, since the length comes from the
    // operation and not from a fixed part size.
    const QList<Operation> operations{
        part(uploadHost, "PUT", "/part/1?sig=a%2Bb", 0, 4096,
             {{"Content-Type", "image/png"}, {"x-amz-meta-asset", "shot9"}}),
        part(uploadHost, "PATCH", "/part/2", 4096, 4096),
        part(uploadHost, "PUT", "/part/3", 8192, 1808),
    };
    awaitSync(service.uploadAssetParts(operations, data, testCredentials().lease));

    const auto sent = uploadHost.requests();
    // An assertion that ends the test, because the lines below index into the list.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].method, "PUT");
    // The query must arrive still encoded. Decoding and encoding it again could turn a%2Bb into
    // a+b, which is another value to a host that checks a signature.
    EXPECT_EQ(sent[0].target, "/part/1?sig=a%2Bb");
    EXPECT_EQ(sent[0].body, data.mid(0, 4096));
    EXPECT_EQ(sent[0].header("Content-Type"), "image/png");
    EXPECT_EQ(sent[0].header("x-amz-meta-asset"), "shot9");
    EXPECT_EQ(sent[1].method, "PATCH");
    EXPECT_EQ(sent[1].body, data.mid(4096, 4096));
    // mid without a length runs to the end of the data, so this also proves that the last part
    // carries all 1808 remaining bytes.
    EXPECT_EQ(sent[2].body, data.mid(8192));
    for (const auto &request : sent) EXPECT_FALSE(request.hasHeader("Authorization")) << request.target.constData();

    // No parts: nothing is sent.
    uploadHost.clear();
    awaitSync(service.uploadAssetParts({}, data, testCredentials().lease));
    EXPECT_EQ(uploadHost.count(), 0);
}

// Goes through the whole of uploadScreenshot, with App Store Connect and the upload host as
// separate servers, so that each one's request count shows how far the upload got before it
// stopped.
TEST(AssetUpload, AFailedPartStopsTheUploadAndNothingIsCommitted) {
    AscFakeServer server;
    FakeServer uploadHost;
    uploadHost.on("PUT", "/part/1", FakeServer::text("", 200));
    uploadHost.on("PUT", "/part/2", FakeServer::text("<Error>AccessDenied</Error>", 403, "application/xml"));
    const QByteArray data = fileBytes(300);
    const QList<Operation> operations{part(uploadHost, "PUT", "/part/1", 0, 100), part(uploadHost, "PUT", "/part/2", 100, 100),
                                      part(uploadHost, "PUT", "/part/3", 200, 100)};
    server.on("POST", "/v1/appScreenshots", FakeServer::json(reservationAnswer("appScreenshots", operations), 201));
    ASCService service(server.url());
    service.setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);

    const auto error = expectASCError(service.uploadScreenshot(WriteClaim{}, QStringLiteral("set1"), QStringLiteral("1.png"), data, testCredentials()));
    EXPECT_EQ(error.kind(), ASCError::Kind::http);
    EXPECT_EQ(error.status(), 403);
    // The text is made of the status line and the step that failed. The XML body the upload host
    // sent is not shown in it.
    EXPECT_EQ(error.description(), QStringLiteral("App Store Connect answered HTTP 403 (Forbidden).\nUpload chunk failed"));
    EXPECT_EQ(uploadHost.count(), 2);                  // the third part is never sent
    ASSERT_EQ(server.count(), 1);                      // only the reservation: no commit
    // The reservation announces the size of the whole file, 300, and not the size of one of its
    // 100-byte parts.
    EXPECT_EQ(jsonBody(server.last())["data"].toObject()["attributes"].toObject()["fileSize"], QJsonValue(300));
}

// One unsafe part anywhere in a reservation: no byte of any part goes out,
// not even of the good parts before it.
TEST(AssetUpload, AReservationWithAnUnsafePartSendsNoPartAtAll) {
    FakeServer uploadHost;
    // Every request would be answered with 200, so a part that slipped out would be counted and
    // the upload would go on. The refusal can't come from the host.
    uploadHost.setFallback([](const FakeServer::Request &) { return FakeServer::text("", 200); });
    // With 100 bytes of data, the case at offset 90 with length 11 ends at 101, one past the end.
    // The case at offset 101 has length 0, so it reads nothing and is still refused.
    const QByteArray data = fileBytes(100);
    const QString base = uploadHost.url().toString();
    struct Bad {
        const char *name;
        Operation operation;
        ASCService::AssetHosts hosts;
    };
    const auto allowed = ASCService::AssetHosts::loopbackHttpAllowed;
    // Each row has one fault and is otherwise acceptable, so that its refusal points to that one
    // rule. The strict-mode row has a well-formed operation, and its fault lies in the hosts
    // setting alone.
    const Bad cases[] = {
        {"address that doesn't parse", Operation{"PUT", "http://[::1", 10, 10, {}}, allowed},
        {"relative address", Operation{"PUT", "/part", 10, 10, {}}, allowed},
        {"CR LF in the address", Operation{"PUT", base + "/p\r\nX-Injected: 1", 10, 10, {}}, allowed},
        {"a space in the address", Operation{"PUT", base + "/p q", 10, 10, {}}, allowed},
        {"ftp address", Operation{"PUT", "ftp://127.0.0.1/part", 10, 10, {}}, allowed},
        {"user info", Operation{"PUT", "http://user:secret@" + uploadHost.url().authority() + "/p", 10, 10, {}}, allowed},
        {"plain http to the loopback host in strict mode", part(uploadHost, "PUT", "/p", 10, 10), ASCService::AssetHosts::httpsOnly},
        {"plain http to another host", Operation{"PUT", "http://upload.example.com/part", 10, 10, {}}, allowed},
        {"CR LF in a header value", part(uploadHost, "PUT", "/p", 10, 10, {{"x-amz-meta", "a\r\nX-Injected: 1"}}), allowed},
        {"a header name with a space", part(uploadHost, "PUT", "/p", 10, 10, {{"Content Type", "image/png"}}), allowed},
        {"range past the end", part(uploadHost, "PUT", "/p", 90, 11), allowed},
        {"negative offset", part(uploadHost, "PUT", "/p", -1, 10), allowed},
        {"negative length", part(uploadHost, "PUT", "/p", 10, -5), allowed},
        {"offset beyond the data", part(uploadHost, "PUT", "/p", 101, 0), allowed},
        {"a method that isn't a word", part(uploadHost, "PUT /x HTTP/1.1\r\nHost: y", "/p", 10, 10), allowed},
    };
    for (const auto &c : cases) {
        ASCService service;
        service.setAssetHosts(c.hosts);
        // The upload host is shared by all cases, so its record is emptied to let the count below
        // speak for this case alone.
        uploadHost.clear();
        // A good part first, then the bad one, then another good one.
        const auto error = expectASCError(service.uploadAssetParts(
            {part(uploadHost, "PUT", "/first", 0, 10), c.operation, part(uploadHost, "PUT", "/after", 20, 10)}, data, testCredentials().lease));
        // The kind invalidRequest, together with a count of zero, shows that the whole list is
        // checked before the first part goes. Checking each part just before sending it would let
        // /first out.
        EXPECT_EQ(error.kind(), ASCError::Kind::invalidRequest) << c.name;
        EXPECT_EQ(error.description(), QStringLiteral("Upload chunk failed")) << c.name;
        EXPECT_EQ(uploadHost.count(), 0) << c.name;
    }
}

// An upload ends before its next part when the credentials it was reserved
// with are replaced (their lease revoked) or its caller went away; the part
// under way is answered first.
TEST(AssetUpload, AnUploadStoppedMidwaySendsNoFurtherPart) {
    struct Case {
        const char *name;
        bool revokeLease;   // else the caller stops wanting it
        // Both cases end with the kind cancelled, so the description is compared as well, against
        // the error that belongs to the way the upload was stopped.
        ASCError expected;
    };
    const Case cases[] = {
        {"the lease is revoked", true, ASCError::accountReplaced()},
        {"the caller went away", false, ASCError::cancelled()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer uploadHost;
        const auto gate = std::make_shared<FakeServer::Gate>();
        auto held = FakeServer::text("", 200);
        // The gate holds back the answer to the first part, which keeps the upload at a known
        // point while the test changes the lease or the flag.
        held.gate = gate;
        uploadHost.on("PUT", "/part/0", held);
        uploadHost.setFallback([](const FakeServer::Request &) { return FakeServer::text("", 200); });
        ASCService service;
        service.setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
        const QByteArray data = fileBytes(300);
        const AccountLease lease = AccountLease::issue();
        // The upload's callback reads this by reference, so the variable has to live until the
        // upload has ended. Awaiting the error inside the same iteration sees to that.
        bool wanted = true;
        auto uploading = service.uploadAssetParts({part(uploadHost, "PUT", "/part/0", 0, 100), part(uploadHost, "PUT", "/part/1", 100, 100),
                                                   part(uploadHost, "PUT", "/part/2", 200, 100)},
                                                  data, lease, [&] { return wanted; });
        // Waits until the first part has reached the host. Stopping earlier could end the upload
        // before it sent anything, and the count of 1 below would not hold.
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() > 0; }, patientMs));
        if (c.revokeLease) lease.revoke();
        else wanted = false;
        // Opened after the stop, so the first part gets its 200 and the upload then finds the
        // changed lease or flag before it turns to /part/1.
        gate->open();
        const auto error = expectASCError(std::move(uploading));
        EXPECT_EQ(error.kind(), ASCError::Kind::cancelled);
        EXPECT_EQ(error.description(), c.expected.description());
        ASSERT_EQ(uploadHost.count(), 1);
        EXPECT_EQ(uploadHost.last().target, "/part/0");
    }
}

// An event image's reservation "shot9" of one part, PUT to /img at `uploadHost`, and its commit.
static void serveEventImage(AscFakeServer &server, FakeServer &uploadHost, const QByteArray &data) {
    // One part covers the whole image, from 0 to data.size(). The PUT route for /img is left to
    // the caller, because the tests differ in whether that answer is held.
    server.on("POST", "/v1/appEventScreenshots",
              FakeServer::json(reservationAnswer("appEventScreenshots", {part(uploadHost, "PUT", "/img", 0, data.size())}), 201));
    server.on("PATCH", "/v1/appEventScreenshots/shot9", FakeServer::json(R"({"data":{"type":"appEventScreenshots","id":"shot9"}})"));
}

TEST(AssetUpload, ReservationAndCommitOfAnEventImage) {
    AscFakeServer server;
    FakeServer uploadHost;
    uploadHost.on("PUT", "/img", FakeServer::text("", 200));
    const QByteArray data("PNG bytes of an event card");
    serveEventImage(server, uploadHost, data);
    ASCService service(server.url());
    service.setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
    EXPECT_EQ(awaitSync(service.uploadEventScreenshot(WriteClaim{}, QStringLiteral("el1"), QStringLiteral("card.png"), data,
                                                      ASCService::EventImageKind::card, testCredentials())),
              QStringLiteral("shot9"));
    EXPECT_EQ(uploadHost.last().body, data);
    ASSERT_EQ(server.count(), 2);
    // The whole body is compared, so an extra attribute would fail too. The commit of an event
    // image has no sourceFileChecksum, unlike that of a screenshot.
    EXPECT_EQ(jsonBody(server.last()), json(R"({"data":{"type":"appEventScreenshots","id":"shot9","attributes":{"uploaded":true}}})"));
}

// An upload is one write from before its reservation leaves until its commit's answer: a quit while a
// part goes leaves it to be read first (never a second reservation beside it), and the commit's answer
// ends it.
TEST(AssetUpload, AnUploadIsOneWriteFromItsReservationToItsCommit) {
    UnansweredWaits waits;
    AscFakeServer server;
    FakeServer uploadHost;
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response heldPart = FakeServer::text("", 200);
    heldPart.gate = gate;
    uploadHost.on("PUT", "/img", heldPart);
    const QByteArray data("PNG bytes of an event card");
    serveEventImage(server, uploadHost, data);
    ASCService service(server.url());
    service.setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
    // The first field is the key under which the write is looked up below and which is expected in
    // its record on disk.
    const WriteClaim claim{QStringLiteral("image:el1/card"), QStringLiteral("locale:el1"),
                           QStringLiteral("upload the card image \u201ccard.png\u201d to the locale en-US of the event \u201cCup\u201d in Focus"), {}};
    // The account is derived from the server's address and the account ID together. The watch and
    // the record file are both found through it.
    const QString account = UnansweredWrite::accountOf(server.url(), testCredentials().accountID());
    auto &writes = UnansweredWrite::Writes::instance();
    auto uploading = service.uploadEventScreenshot(claim, QStringLiteral("el1"), QStringLiteral("card.png"), data, ASCService::EventImageKind::card,
                                                   testCredentials());
    // The reservation is answered; while its part goes, the upload is still out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    // The reservation has been answered by now, yet the state is still sending: that answer alone
    // must not end the write.
    EXPECT_EQ(writes.watchOf(account, claim.key).state, UnansweredWrite::Watch::State::sending);
    // A quit now: the next start reads it first.
    const QByteArray onDisk = [&] {
        // A file that can't be opened gives empty bytes, which fails the expectation below instead
        // of passing unnoticed.
        QFile file(WriteRecords::fileOf(account));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // The space after the colon matters: it matches JSON written in indented form, and a compact
    // record would not contain this text.
    EXPECT_TRUE(onDisk.contains("image:el1/card") && onDisk.contains("\"sending\": true")) << onDisk.toStdString();
    gate->open();
    EXPECT_EQ(awaitSync(std::move(uploading)), QStringLiteral("shot9"));
    // The same claim key is used again for the second upload, which starts from this settled
    // state.
    EXPECT_EQ(writes.watchOf(account, claim.key).state, UnansweredWrite::Watch::State::none);
    EXPECT_EQ(server.count(), 2);   // the reservation and the commit, each once

    // The screen goes while the part goes: its reservation stands without its file, left to be read first.
    gate = std::make_shared<FakeServer::Gate>();
    // The first gate is already open and would hold nothing, so the route is registered again with
    // a new one.
    heldPart.gate = gate;
    uploadHost.on("PUT", "/img", heldPart);
    // Held by pointer so that the service can be destroyed while its upload is still under way.
    auto going = std::make_unique<ASCService>(server.url());
    going->setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
    auto left = going->uploadEventScreenshot(claim, QStringLiteral("el1"), QStringLiteral("card.png"), data, ASCService::EventImageKind::card,
                                            testCredentials());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    // The order matters: the service goes first and the part's answer comes after, so the upload
    // has to end without the service that started it.
    going.reset();
    gate->open();
    EXPECT_EQ(expectASCError(std::move(left)).kind(), ASCError::Kind::cancelled);
    // The write may settle a little after the caller got its error, so its state is polled until
    // it is no longer pending and read after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !writes.watchOf(account, claim.key).pending(); }, patientMs));
    EXPECT_EQ(writes.watchOf(account, claim.key).state, UnansweredWrite::Watch::State::ranOut);
    EXPECT_TRUE(writes.watchOf(account, claim.key).left);
    // The count is shared by all services, so waiting for zero shows that the destroyed service's
    // session was let go once its write had ended.
    EXPECT_TRUE(QTest::qWaitFor([] { return ASCService::sessionsKeptForWrites() == 0; }, patientMs));
}

// An event image that fails after its reservation: nothing was committed, so
// the reservation is taken back and the failure is a known one, also for a
// part the upload host took without answering. A commit left unanswered may
// have landed: its reservation stays, and whether the image is there isn't known.
TEST(AssetUpload, AnEventImageThatFailsAfterItsReservationTakesItBack) {
    // Each row scripts the answers to the part and to the commit. takenBack says whether a DELETE
    // of the reservation is expected, and an empty description means that the text isn't compared.
    const struct {
        const char *name;
        FakeServer::Response part, commit;
        bool takenBack, outcomeUnknown;
        QString description;
    } cases[] = {
        {"part refused", FakeServer::text("", 403), FakeServer::json("{}"), true, false, QString()},
        {"part unanswered", FakeServer::hungUp(), FakeServer::json("{}"), true, false,
         QStringLiteral("The upload server didn't answer while it took a part of the file, so the image wasn't committed.")},
        {"commit refused", FakeServer::text("", 200), FakeServer::json(R"({"errors":[{"code":"STATE_ERROR"}]})", 409), true, false, QString()},
        {"commit unanswered", FakeServer::text("", 200), FakeServer::hungUp(), false, true, QString()},
    };
    const QByteArray data("PNG bytes of an event card");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AscFakeServer server;
        FakeServer uploadHost;
        uploadHost.on("PUT", "/img", c.part);
        server.on("POST", "/v1/appEventScreenshots",
                  FakeServer::json(reservationAnswer("appEventScreenshots", {part(uploadHost, "PUT", "/img", 0, data.size())}), 201));
        server.on("PATCH", "/v1/appEventScreenshots/shot9", c.commit);
        // Registered for the unanswered commit as well, so that a DELETE sent there by mistake
        // would be answered and counted.
        server.on("DELETE", "/v1/appEventScreenshots/shot9", FakeServer::text("", 204));
        ASCService service(server.url());
        service.setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
        const auto error = expectASCError(
            service.uploadEventScreenshot(WriteClaim{}, QStringLiteral("el1"), QStringLiteral("card.png"), data, ASCService::EventImageKind::card, testCredentials()));
        EXPECT_EQ(error.outcomeUnknown(), c.outcomeUnknown) << error.description().toStdString();
        if (!c.description.isEmpty()) {
            EXPECT_EQ(error.description(), c.description);
        }
        // The part goes out once in each case. In particular, one that was left unanswered is not
        // sent a second time.
        EXPECT_EQ(uploadHost.count(), 1);
        int takenBack = 0;
        // The comparison is evaluated before the addition, so each matching request adds 1.
        // Counting them, and not just looking for one, also catches a reservation taken back
        // twice.
        for (const auto &request : server.requests()) takenBack += request.method == "DELETE" && request.path == "/v1/appEventScreenshots/shot9";
        EXPECT_EQ(takenBack, c.takenBack ? 1 : 0);
    }
}

// The reservation answered here has no uploadOperations at all, so neither an upload host nor a
// hosts setting is needed.
TEST(AssetUpload, ScreenshotCommitCarriesTheMd5OfTheBytes) {
    AscFakeServer server;
    server.on("POST", "/v1/appScreenshots",
              FakeServer::json(R"({"data":{"type":"appScreenshots","id":"shot9","attributes":{"fileName":"a.png"}}})", 201));
    server.on("PATCH", "/v1/appScreenshots/shot9", FakeServer::json(R"({"data":{"type":"appScreenshots","id":"shot9"}})"));
    ASCService service(server.url());
    // A reservation without upload operations: nothing to send, the commit follows.
    const auto reservation = awaitSync(service.reserveScreenshot(WriteClaim{}, QStringLiteral("set1"), QStringLiteral("a.png"), 3, testCredentials()));
    EXPECT_EQ(reservation.id, QStringLiteral("shot9"));
    EXPECT_TRUE(reservation.operations.isEmpty());

    // Well-known MD5 results for empty input and for "abc". They pin the format too: 32 lowercase
    // hex digits.
    EXPECT_EQ(ASCService::md5Hex(QByteArray()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(ASCService::md5Hex("abc"), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    awaitSync(service.uploadScreenshot(WriteClaim{}, QStringLiteral("set1"), QStringLiteral("a.png"), "abc", testCredentials()));
    // The commit is the last request of the upload, after its own reservation, so its body is the
    // one to read here.
    const auto attributes = jsonBody(server.last())["data"].toObject()["attributes"].toObject();
    EXPECT_EQ(attributes["uploaded"], QJsonValue(true));
    // The same digest as md5Hex("abc") above, so the checksum is taken from the file's bytes and
    // not from its name or size.
    EXPECT_EQ(attributes["sourceFileChecksum"], QJsonValue(QStringLiteral("900150983cd24fb0d6963f7d28e17f72")));
}
