// Diagnostic signatures of builds and the crash statistics of an app's newest builds.
#include "connect/ASCService.h"

#include "connect/ASCDecoding.h"
#include "connect/ASCMediaEnvelopes.h"
#include "platform/Http.h"

QCoro::Task<QList<ASCService::DiagnosticSignature>> ASCService::fetchDiagnosticSignatures(QString buildID, ASCToken token,
                                                                                         DiagnosticType type) {
    const QString typeCode = rawValue(type);
    Request request;
    request.token = std::move(token);
    request.url = endpoint(QStringLiteral("/v1/builds/") + segment(buildID) + QStringLiteral("/diagnosticSignatures?filter[diagnosticType]=") +
                           typeCode + QStringLiteral("&limit=50"));
    const Http::Response response = co_await send(std::move(request));
    // A build without diagnostics, or one the key may not read, has no signatures.
    if (response.status == 403 || response.status == 404) co_return QList<DiagnosticSignature>();
    if (!response.isSuccess()) throw ASCError::answered(response.status, response.body);

    const auto envelope = co_await decoded<ASCEnvelope::FetchDiagnosticSignatures::Resp>(response.body);
    QList<DiagnosticSignature> signatures;
    signatures.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        const auto a = item.attributes.value_or(ASCEnvelope::FetchDiagnosticSignatures::Attrs{});
        signatures.append(DiagnosticSignature{item.id, a.diagnosticType.value_or(typeCode),
                                              a.signature.value_or(QStringLiteral("Unsymbolicated crash")), a.weight.value_or(1)});
    }
    co_return signatures;
}

QCoro::Task<ASCService::AppCrashStats> ASCService::fetchAppCrashStats(QList<ASCApp> apps, ASCCredentials credentials,
                                                                     DiagnosticType type) {
    AppCrashStats stats;
    for (const auto &app : apps) {
        // The same credentials sign every app's token: a credentials error is the whole call's.
        const ASCToken token = makeJWT(credentials, m_clock);
        QList<BuildCrashStats> builds;
        try {
            const auto newest = co_await fetchBuilds(app.id, credentials, 3);
            for (qsizetype i = 0; i < std::min<qsizetype>(newest.size(), 3); ++i) {
                const auto &build = newest[i];
                BuildCrashStats entry;
                entry.buildID = build.id;
                entry.appID = app.id;
                entry.appName = app.name;
                entry.buildNumber = build.buildNumber;
                entry.versionString = build.versionString.value_or(QString());
                entry.uploadedDate = build.uploadedDate;
                entry.signatures = co_await fetchDiagnosticSignatures(build.id, token, type);
                builds.append(entry);
            }
        } catch (const ASCError &error) {
            if (error.kind() == ASCError::Kind::cancelled) throw;   // the service is gone
            // Refused for too many requests: asking for the next apps would only be refused too.
            if (error.isRateLimited()) throw;
            // Unknown is not "no crashes": the app is reported, not listed with zeros.
            stats.failures.append(AppCrashFailure{app.id, app.name, error.description()});
            continue;
        }
        stats.builds.append(builds);
    }
    co_return stats;
}
