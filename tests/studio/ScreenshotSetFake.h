#pragma once

#include "ConnectTestSupport.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <mutex>

// App Store Connect's screenshot sets of one version localization ("loc-en"),
// kept as they are made: it answers the upload's requests on `asc` from its
// own state (the localization's sets, creating one, a set's screenshots with
// their file names and delivery states, a reservation, its commit, a delete),
// so what one attempt made is what the next read shows. Sets are "set1",
// "set2", … and reservations "new1", "new2", … in the order made; each
// reservation's one part goes to `parts`.
//
// The next request of a write can be answered otherwise (`next`): held at a
// gate, answered with another status, or taken without an answer, and made
// or not (made later with `apply`).
class ScreenshotSetFake {
public:
    enum class Write { createSet, reserve, commit, remove };
    struct Answer {
        bool apply = true;                       // the change is made as the request arrives
        int status = 0;                          // 0: its own answer (201, 200, 204)
        bool hangUp = false;                     // the connection closes without an answer
        std::shared_ptr<FakeServer::Gate> gate;  // the answer (or the hang-up) waits here
    };
    struct Shot {
        QString id, fileName, state;
    };

    ScreenshotSetFake(AscFakeServer &asc, FakeServer &parts) : m_state(std::make_shared<State>()) {
        const auto state = m_state;
        asc.onHandler("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", [state](const FakeServer::Request &) {
            std::lock_guard lock(state->mutex);
            QJsonArray data;
            for (const auto &set : std::as_const(state->sets))
                data.append(QJsonObject{{"type", "appScreenshotSets"}, {"id", set.id},
                                        {"attributes", QJsonObject{{"screenshotDisplayType", set.displayType}}}});
            return document(QJsonObject{{"data", data}});
        });
        asc.onHandler("POST", "/v1/appScreenshotSets", [state](const FakeServer::Request &request) {
            const QString type = QJsonDocument::fromJson(request.body)["data"]["attributes"]["screenshotDisplayType"].toString();
            std::lock_guard lock(state->mutex);
            const QString id = QStringLiteral("set%1").arg(state->sets.size() + 1);
            return state->arrived(Write::createSet, [state, id, type] { state->sets.append(Set{id, type, {}}); },
                                  document(QJsonObject{{"data", QJsonObject{{"type", "appScreenshotSets"}, {"id", id}}}}, 201));
        });
        const QString partUrl = parts.url().toString() + QStringLiteral("/part");
        asc.onHandler("POST", "/v1/appScreenshots", [state, partUrl](const FakeServer::Request &request) {
            const auto data = QJsonDocument::fromJson(request.body)["data"];
            const QString setID = data["relationships"]["appScreenshotSet"]["data"]["id"].toString();
            const QString fileName = data["attributes"]["fileName"].toString();
            const qint64 size = data["attributes"]["fileSize"].toInteger();
            std::lock_guard lock(state->mutex);
            const QString id = QStringLiteral("new%1").arg(++state->reserved);
            const QJsonArray operations{QJsonObject{{"method", "PUT"}, {"url", partUrl}, {"length", size}, {"offset", 0},
                                                    {"requestHeaders", QJsonArray{QJsonObject{{"name", "Content-Type"}, {"value", "image/png"}}}}}};
            return state->arrived(Write::reserve,
                                  [state, setID, id, fileName] {
                                      if (Set *set = state->set(setID)) set->shots.append(Shot{id, fileName, QStringLiteral("AWAITING_UPLOAD")});
                                  },
                                  document(QJsonObject{{"data", QJsonObject{{"type", "appScreenshots"}, {"id", id},
                                                                            {"attributes", QJsonObject{{"uploadOperations", operations}}}}}},
                                           201));
        });
        parts.onHandler("PUT", "/part", [](const FakeServer::Request &) { return FakeServer::text("", 200); });
        m_asc = &asc;
        serveAll();
    }

    // A set of the localization holding `shots`; its id.
    QString addSet(const QString &displayType, const QList<Shot> &shots = {}) {
        std::lock_guard lock(m_state->mutex);
        const QString id = QStringLiteral("set%1").arg(m_state->sets.size() + 1);
        m_state->sets.append(Set{id, displayType, shots});
        for (const auto &shot : shots) serveShot(shot.id);
        return id;
    }
    // How the next request of `write` is answered.
    void next(Write write, Answer answer) {
        std::lock_guard lock(m_state->mutex);
        m_state->answers[int(write)] = answer;
    }
    // Makes the change of the last request of `write` that arrived without being made.
    void apply(Write write) {
        std::lock_guard lock(m_state->mutex);
        if (const auto change = std::exchange(m_state->unmade[int(write)], nullptr)) change();
    }
    // The `nth` read of a set's screenshots from now waits at `gate`.
    void holdRead(int nth, std::shared_ptr<FakeServer::Gate> gate) {
        std::lock_guard lock(m_state->mutex);
        m_state->holdAt = m_state->reads + nth;
        m_state->holdGate = std::move(gate);
    }
    // How many requests of `write` arrived.
    int sent(Write write) const {
        std::lock_guard lock(m_state->mutex);
        return m_state->sent[int(write)];
    }
    // The screenshots of set `setID` as App Store Connect holds them now.
    QList<Shot> shots(const QString &setID) const {
        std::lock_guard lock(m_state->mutex);
        const Set *set = m_state->set(setID);
        return set ? set->shots : QList<Shot>{};
    }
    // Answers the commit and delete of a screenshot the fake holds or will hold (a reservation's, or one added).
    void serveShot(const QString &id) {
        const auto state = m_state;
        m_asc->onHandler("PATCH", "/v1/appScreenshots/" + id.toUtf8(), [state, id](const FakeServer::Request &) {
            std::lock_guard lock(state->mutex);
            return state->arrived(Write::commit,
                                  [state, id] {
                                      if (Shot *shot = state->shot(id)) shot->state = QStringLiteral("UPLOAD_COMPLETE");
                                  },
                                  document(QJsonObject{{"data", QJsonObject{{"type", "appScreenshots"}, {"id", id}}}}));
        });
        m_asc->onHandler("DELETE", "/v1/appScreenshots/" + id.toUtf8(), [state, id](const FakeServer::Request &) {
            std::lock_guard lock(state->mutex);
            return state->arrived(Write::remove,
                                  [state, id] {
                                      for (auto &set : state->sets)
                                          set.shots.removeIf([&](const Shot &shot) { return shot.id == id; });
                                  },
                                  FakeServer::text("", 204));
        });
    }
private:
    // Serves the screenshots of every set the fake has or will make ("set1" … "set4"), and the commits and deletes of "new1" … "new4".
    void serveAll() {
        const auto state = m_state;
        for (int n = 1; n <= 4; ++n) {
            const QString setID = QStringLiteral("set%1").arg(n);
            m_asc->onHandler("GET", "/v1/appScreenshotSets/" + setID.toUtf8() + "/appScreenshots", [state, setID](const FakeServer::Request &) {
                std::lock_guard lock(state->mutex);
                const bool held = ++state->reads == state->holdAt;
                QJsonArray data;
                if (const Set *set = state->set(setID))
                    for (const auto &shot : set->shots)
                        data.append(QJsonObject{{"type", "appScreenshots"}, {"id", shot.id},
                                                {"attributes", QJsonObject{{"fileName", shot.fileName},
                                                                           {"assetDeliveryState", QJsonObject{{"state", shot.state}}}}}});
                auto answer = document(QJsonObject{{"data", data}});
                if (held) answer.gate = state->holdGate;
                return answer;
            });
            serveShot(QStringLiteral("new%1").arg(n));
        }
    }

    struct Set {
        QString id, displayType;
        QList<Shot> shots;
    };
    struct State {
        std::mutex mutex;
        QList<Set> sets;
        int reserved = 0;
        int reads = 0, holdAt = 0;   // the reads of sets' screenshots so far, and the one held at holdGate
        std::shared_ptr<FakeServer::Gate> holdGate;
        int sent[4] = {0, 0, 0, 0};
        std::optional<Answer> answers[4];
        std::function<void()> unmade[4];

        Set *set(const QString &id) {
            for (auto &set : sets)
                if (set.id == id) return &set;
            return nullptr;
        }
        Shot *shot(const QString &id) {
            for (auto &set : sets)
                for (auto &shot : set.shots)
                    if (shot.id == id) return &shot;
            return nullptr;
        }
        // Counts the request, makes its change (or keeps it for apply()) and answers as told.
        FakeServer::Response arrived(Write write, std::function<void()> change, FakeServer::Response own) {
            ++sent[int(write)];
            const Answer answer = std::exchange(answers[int(write)], std::nullopt).value_or(Answer{});
            if (answer.apply) change();
            else unmade[int(write)] = std::move(change);
            FakeServer::Response response = answer.hangUp       ? FakeServer::hungUp()
                                            : answer.status > 0 ? FakeServer::json(R"({"errors":[{"status":"5xx"}]})", answer.status)
                                                                : own;
            response.gate = answer.gate;
            return response;
        }
    };
    static FakeServer::Response document(const QJsonObject &body, int status = 200) {
        return FakeServer::json(QJsonDocument(body).toJson(QJsonDocument::Compact), status);
    }

    std::shared_ptr<State> m_state;
    AscFakeServer *m_asc = nullptr;
};
