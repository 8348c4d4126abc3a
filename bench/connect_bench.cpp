// The App Store Connect client's hot paths: a token per operation call, and
// decoding the big lists (apps, testers). Compare the signing figures with
// `openssl speed ecdsap256`, the machine's floor for one ES256 signature.
#include "connect/ASCDecoding.h"
#include "connect/ASCEnvelopes.h"
#include "connect/ASCService.h"
#include "connect/ES256.h"

#include <QCoreApplication>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

QByteArray freshKeyPem() {
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, static_cast<qsizetype>(length));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

ASCCredentials credentials() {
    static const QByteArray pem = freshKeyPem();
    return ASCCredentials{QStringLiteral("69a6de7e-1111-47e3-e053-5b8c7c11a4d1"), QStringLiteral("2X9R4HXF34"), QString::fromLatin1(pem), {}};
}

QByteArray appsPage(int count) {
    QByteArray json = R"({"data":[)";
    for (int i = 0; i < count; ++i) {
        if (i) json += ',';
        const QByteArray n = QByteArray::number(1'400'000'000 + i);
        json += R"({"type":"apps","id":")" + n + R"(","attributes":{"name":"Focus Timer )" + n +
                R"(","bundleId":"com.example.focus)" + n + R"(","sku":"FOCUS)" + n +
                R"(","primaryLocale":"en-US","isOrEverWasMadeForKids":false,"contentRightsDeclaration":"DOES_NOT_USE_THIRD_PARTY_CONTENT"},)"
                R"("relationships":{"appInfos":{"links":{"self":"https://api.appstoreconnect.apple.com/v1/apps/)" + n +
                R"(/relationships/appInfos"}}},"links":{"self":"https://api.appstoreconnect.apple.com/v1/apps/)" + n + R"("}})";
    }
    json += R"(],"links":{"self":"https://api.appstoreconnect.apple.com/v1/apps?limit=200"},"meta":{"paging":{"total":)" +
            QByteArray::number(count) + R"(,"limit":200}}})";
    return json;
}

QByteArray testersPage(int page, int perPage, bool last) {
    QByteArray json = R"({"data":[)";
    for (int i = 0; i < perPage; ++i) {
        if (i) json += ',';
        const QByteArray n = QByteArray::number(page * perPage + i);
        json += R"({"type":"betaTesters","id":"5f3e9a1c-0000-4000-8000-)" + n.rightJustified(12, '0') +
                R"(","attributes":{"firstName":"Tester","lastName":"Number )" + n + R"(","email":"tester)" + n +
                R"(@example.com","inviteType":"EMAIL","state":"ACCEPTED"},"links":{"self":"https://api.appstoreconnect.apple.com/v1/betaTesters/)" +
                n + R"("}})";
    }
    json += R"(],"links":{"self":"https://api.appstoreconnect.apple.com/v1/betaGroups/g/betaTesters?limit=200")";
    if (!last) json += R"(,"next":"https://api.appstoreconnect.apple.com/v1/betaGroups/g/betaTesters?limit=200&cursor=)" + QByteArray::number(page + 1) + '"';
    json += R"(},"meta":{"paging":{"total":2000,"limit":200}}})";
    return json;
}

}

// One operation call's token: parse the PEM key, write two JSON objects, sign, encode.
static void MakeJWTPerToken(benchmark::State &state) {
    const auto c = credentials();
    for (auto _ : state) benchmark::DoNotOptimize(ASCService::makeJWT(c));
}
BENCHMARK(MakeJWTPerToken);

// The token beside its floor, in one process and in turn (so a machine that gets busier
// meanwhile weighs on both alike): eight tokens, then eight signatures as `openssl speed
// ecdsap256` makes them (EVP_PKEY_sign over 20 bytes, its context made once) with the same
// key, and again. Thread CPU time; counters in microseconds per token and per signature.
static void TokenBesideOpensslSignature(benchmark::State &state) {
    const auto c = credentials();
    const QByteArray pem = c.privateKeyPEM.toLatin1();
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new(key, nullptr);
    if (!key || !context || EVP_PKEY_sign_init(context) <= 0) state.SkipWithError("the key didn't load");
    const unsigned char digest[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    unsigned char signature[128];
    const auto cpuNow = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
    };
    constexpr int batch = 8;
    double tokenNs = 0, signatureNs = 0;
    for (auto _ : state) {
        double start = cpuNow();
        for (int i = 0; i < batch; ++i) benchmark::DoNotOptimize(ASCService::makeJWT(c));
        tokenNs += cpuNow() - start;
        start = cpuNow();
        for (int i = 0; i < batch; ++i) {
            size_t length = sizeof signature;
            if (EVP_PKEY_sign(context, signature, &length, digest, sizeof digest) <= 0) state.SkipWithError("openssl didn't sign");
            benchmark::DoNotOptimize(signature);
        }
        signatureNs += cpuNow() - start;
    }
    const double pairs = double(state.iterations()) * batch;
    state.counters["token_us"] = tokenNs / pairs / 1000;
    state.counters["openssl_us"] = signatureNs / pairs / 1000;
    state.counters["ratio"] = tokenNs / signatureNs;
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(key);
}
BENCHMARK(TokenBesideOpensslSignature)->MinTime(2);

// The signature alone, with the key already parsed: what `openssl speed` measures.
static void ES256SignatureOnly(benchmark::State &state) {
    const auto key = ES256::SigningKey::fromPEM(credentials().privateKeyPEM.toLatin1());
    const QByteArray input = "eyJhbGciOiJFUzI1NiIsImtpZCI6IjJYOVI0SFhGMzQiLCJ0eXAiOiJKV1QifQ.eyJhdWQiOiJhcHBzdG9yZWNvbm5lY3QtdjEifQ";
    for (auto _ : state) benchmark::DoNotOptimize(key->sign(input));
}
BENCHMARK(ES256SignatureOnly);

// GET /v1/apps?limit=200: the whole answer strictly decoded and mapped to ASCApp records.
static void DecodeAppListOf200(benchmark::State &state) {
    const QByteArray body = appsPage(200);
    for (auto _ : state) {
        const auto envelope = ASCEnvelope::AppsResponse::decode(body);
        QList<ASCApp> apps;
        apps.reserve(envelope.data.size());
        for (const auto &app : envelope.data) {
            apps.append(ASCApp{app.id, app.attributes.name.value_or(QStringLiteral("Untitled")), app.attributes.bundleId.value_or(QString()),
                               app.attributes.sku.value_or(QString()), app.attributes.primaryLocale.value_or(QString())});
        }
        benchmark::DoNotOptimize(apps);
    }
    state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(DecodeAppListOf200);

// An apps answer of a given size, decoded: at ASCDecoding::inlineBytes (the
// largest answer decoded on the thread it arrived on, which must stay far
// under 100 ms) and near the 32 MB an answer may have (decoded on a worker).
static void DecodeAppListOfBytes(benchmark::State &state) {
    const qsizetype perApp = appsPage(2).size() - appsPage(1).size();
    const QByteArray body = appsPage(int(std::max<qint64>(state.range(0) / perApp, 1)));
    for (auto _ : state) benchmark::DoNotOptimize(ASCEnvelope::AppsResponse::decode(body));
    state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(DecodeAppListOfBytes)->Arg(ASCDecoding::inlineBytes)->Arg(30 << 20)->Unit(benchmark::kMillisecond);

// 2,000 beta testers in ten pages of 200: each page decoded, its records kept, its next link read.
static void DecodeTesterListOf2000In10Pages(benchmark::State &state) {
    QList<QByteArray> pages;
    for (int page = 0; page < 10; ++page) pages.append(testersPage(page, 200, page == 9));
    for (auto _ : state) {
        QList<ASCService::ASCBetaTester> testers;
        for (const auto &body : pages) {
            auto page = ASCEnvelope::FetchBetaTesters::Resp::decode(body);
            for (auto &item : page.data) {
                auto a = item.attributes.value_or(ASCEnvelope::FetchBetaTesters::Attrs{});
                testers.append(ASCService::ASCBetaTester{std::move(item.id), std::move(a.email), std::move(a.firstName),
                                                         std::move(a.lastName), std::move(a.inviteType), std::move(a.state)});
            }
            benchmark::DoNotOptimize(ASCEnvelope::nextLink(page.links));
        }
        benchmark::DoNotOptimize(testers);
    }
}
BENCHMARK(DecodeTesterListOf2000In10Pages);

BENCHMARK_MAIN();
