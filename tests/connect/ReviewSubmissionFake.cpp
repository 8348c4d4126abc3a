/*
 * Plays the review submissions of App Store Connect on a fake server, keeping what was opened,
 * filled and submitted in memory so that later requests see it. The handlers and the public
 * methods share one State, and each locks its mutex before using it. A write goes through
 * applying(), which makes the change or holds it back, and then arrived(), which counts the
 * request and chooses what the client gets to see. A test arms a one-time disturbance with
 * hangUpAfter, answerAfter or holdThenApply before the request it is meant for, and completes a
 * held one with applyHeld.
 */
#include "ReviewSubmissionFake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace {

FakeServer::Response answer(const QJsonObject &document, int status = 200) {
    return FakeServer::json(QJsonDocument(document).toJson(QJsonDocument::Compact), status);
}

// The refusal has the shape of App Store Connect's errors, so the client reads it through its
// usual error path.
FakeServer::Response conflict(const char *detail) {
    return answer(QJsonObject{{QStringLiteral("errors"),
                               QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("409")},
                                                      {QStringLiteral("code"), QStringLiteral("ENTITY_ERROR")},
                                                      {QStringLiteral("detail"), QString::fromUtf8(detail)}}}}},
                  409);
}

QJsonObject linkage(const QString &type, const QString &id) {
    return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("id"), id}};
}

// The relationship name of an item's type.
QString relationshipOf(const QString &type) {
    // Every type other than appEvents is taken for a version, so a further kind of item needs its
    // own case here and in the POST handler for items.
    return type == QStringLiteral("appEvents") ? QStringLiteral("appEvent") : QStringLiteral("appStoreVersion");
}

}

// The helpers don't lock: the caller must already hold the mutex, and as it isn't recursive,
// locking it again in here would be an error. The handlers hold the State through a shared
// pointer, so it stays alive for as long as one of them does.
struct ReviewSubmissionFake::State {
    struct Item {
        QString id, type, linkedID;
    };
    struct Submission {
        QString id, platform;
        QString state = QStringLiteral("READY_FOR_REVIEW");
        QList<Item> items;
    };

    mutable std::mutex mutex;
    QList<Submission> submissions;
    QHash<QString, QString> names;   // "type/id" → version string or reference name
    int itemsMade = 0;
    // This array and those below are indexed by int(Step), so each value of Step has to stay below
    // 3; a new step needs larger arrays.
    int sent[3] = {0, 0, 0};
    bool hangUp[3] = {false, false, false};
    bool holdUnapplied[3] = {false, false, false};
    std::shared_ptr<FakeServer::Gate> gates[3];
    std::optional<std::pair<int, std::shared_ptr<FakeServer::Gate>>> answersAfter[3];   // answerAfter: the status and the gate
    // The change of a request held by holdThenApply, and the gate its unanswered connection waits at.
    std::function<void()> heldChange;
    Step heldStep = Step::create;
    std::shared_ptr<FakeServer::Gate> heldGate;

    // Counts the step's request; its answer, or none (once) when it is to hang up.
    FakeServer::Response arrived(Step step, FakeServer::Response answer) {
        ++sent[int(step)];
        // Taken out as it is read, so it affects one request. It comes before hangUp: when both
        // are armed for a step, this request gets the later answer and the hang-up waits for the
        // next one.
        if (const auto later = std::exchange(answersAfter[int(step)], std::nullopt)) {
            // With a status of 0 or less the real answer is kept and only waits at the gate. A
            // positive status replaces it, even though the change stands.
            if (later->first > 0) answer = FakeServer::json(R"({"errors":[{"status":"5xx"}]})", later->first);
            answer.gate = later->second;
            return answer;
        }
        if (!std::exchange(hangUp[int(step)], false)) return answer;
        auto dropped = FakeServer::hungUp();
        // The gate is taken along with the flag, so that a later hang-up of the same step doesn't
        // wait at an old one.
        dropped.gate = std::exchange(gates[int(step)], nullptr);
        return dropped;
    }
    // A request whose change `apply` makes: now, or once applyHeld() is called
    // when the step is to be held (its answer never comes).
    FakeServer::Response applying(Step step, std::function<FakeServer::Response()> apply) {
        if (!std::exchange(holdUnapplied[int(step)], false)) return apply();
        // Counted here because the request did arrive, although arrived() hasn't run for it yet;
        // applyHeld() evens this out.
        ++sent[int(step)];
        // The checks inside apply are put off too, so they judge the state as it is when
        // applyHeld() runs. A create held while no submission is open is refused if one was opened
        // for its platform in the meantime.
        heldChange = [apply] { apply(); };
        heldStep = step;
        heldGate = std::make_shared<FakeServer::Gate>();
        auto dropped = FakeServer::hungUp();
        dropped.gate = heldGate;
        return dropped;
    }
    bool openOn(const QString &platform) const {
        for (const auto &submission : submissions)
            if (submission.platform == platform && submission.state == QStringLiteral("READY_FOR_REVIEW")) return true;
        return false;
    }
    // The pointer leads into the list, so it may be used only until the next submission is
    // appended.
    Submission *find(const QString &id) {
        for (auto &submission : submissions)
            if (submission.id == id) return &submission;
        return nullptr;
    }
    // With sentOnly, a submission still open for changes doesn't count; without it, that one holds
    // its items too. A completed submission holds nothing, so its items can be submitted again.
    bool held(const QString &type, const QString &id, bool sentOnly) const {
        for (const auto &submission : submissions) {
            if (submission.state == QStringLiteral("COMPLETE")) continue;
            if (sentOnly && submission.state == QStringLiteral("READY_FOR_REVIEW")) continue;
            for (const auto &item : submission.items)
                if (item.type == type && item.linkedID == id) return true;
        }
        return false;
    }
    QString open(const QString &platform) {
        // Submissions are never removed, so numbering by the size gives no duplicates: the first
        // is rs1, the second rs2. Items are numbered by a counter across all submissions instead,
        // as each list of items starts out empty.
        const QString id = QStringLiteral("rs%1").arg(submissions.size() + 1);
        submissions.append(Submission{id, platform});
        return id;
    }
    void add(Submission &submission, const QString &type, const QString &linkedID) {
        submission.items.append(Item{QStringLiteral("item%1").arg(++itemsMade), type, linkedID});
    }
};

ReviewSubmissionFake::ReviewSubmissionFake(AscFakeServer &server, const QString &appID) : m_state(std::make_shared<State>()) {
    const auto state = m_state;

    // The handlers copy the shared pointer and not the fake itself, so they don't depend on the
    // fake outliving the server.
    server.onHandler("GET", "/v1/apps/" + appID.toUtf8() + "/reviewSubmissions", [state](const FakeServer::Request &request) {
        QHash<QString, QString> query;
        for (const auto &pair : request.query.split('&')) {
            const auto at = pair.indexOf('=');
            // Names are decoded as well as values, so filter%5Bstate%5D and filter[state] are the
            // same filter. The split is at the first equals sign, and a part without a name is
            // skipped.
            if (at > 0) query.insert(QUrl::fromPercentEncoding(pair.left(at)), QUrl::fromPercentEncoding(pair.mid(at + 1)));
        }
        const QString wantedState = query.value(QStringLiteral("filter[state]"));
        const QString platform = query.value(QStringLiteral("filter[platform]"));
        const int limit = query.value(QStringLiteral("limit"), QStringLiteral("200")).toInt();
        std::lock_guard lock(state->mutex);
        QJsonArray data;
        for (const auto &submission : std::as_const(state->submissions)) {
            // An absent or empty filter lets everything through. The limit is checked after this,
            // so it counts matches: with limit=1, a submission for another platform doesn't use up
            // the one place.
            if ((!wantedState.isEmpty() && submission.state != wantedState) || (!platform.isEmpty() && submission.platform != platform))
                continue;
            if (data.size() >= limit) break;
            data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("reviewSubmissions")},
                                    {QStringLiteral("id"), submission.id},
                                    {QStringLiteral("attributes"),
                                     QJsonObject{{QStringLiteral("platform"), submission.platform}, {QStringLiteral("state"), submission.state}}}});
        }
        return answer(QJsonObject{{QStringLiteral("data"), data}});
    });

    server.onHandler("POST", "/v1/reviewSubmissions", [state](const FakeServer::Request &request) {
        const auto data = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("data")).toObject();
        const QString platform = data.value(QStringLiteral("attributes")).toObject().value(QStringLiteral("platform")).toString();
        std::lock_guard lock(state->mutex);
        return state->applying(Step::create, [state, platform] {
            // The routes for single submissions are registered up front for rs1 to rs followed by
            // the capacity, so one more created here would have an id that no handler answers.
            if (state->submissions.size() >= capacity) return state->arrived(Step::create, conflict("No more submissions in this fake."));
            // One open submission per platform is allowed. Once it has been submitted it no longer
            // counts as open, and another can be created.
            if (state->openOn(platform))
                return state->arrived(Step::create, conflict("The app already has a review submission in progress for this platform."));
            const QString id = state->open(platform);
            return state->arrived(Step::create,
                                  answer(QJsonObject{{QStringLiteral("data"), linkage(QStringLiteral("reviewSubmissions"), id)}}, 201));
        });
    });

    server.onHandler("POST", "/v1/reviewSubmissionItems", [state](const FakeServer::Request &request) {
        const auto relationships =
            QJsonDocument::fromJson(request.body).object().value(QStringLiteral("data")).toObject().value(QStringLiteral("relationships")).toObject();
        const auto linked = [&](const char *name) {
            return relationships.value(QString::fromLatin1(name)).toObject().value(QStringLiteral("data")).toObject();
        };
        // An item links either a version or an event; the event is looked at only when no version
        // is given.
        const auto item = linked("appStoreVersion").isEmpty() ? linked("appEvent") : linked("appStoreVersion");
        const QString submissionID = linked("reviewSubmission").value(QStringLiteral("id")).toString();
        const QString type = item.value(QStringLiteral("type")).toString(), id = item.value(QStringLiteral("id")).toString();
        std::lock_guard lock(state->mutex);
        return state->applying(Step::addItem, [state, submissionID, type, id] {
            auto *submission = state->find(submissionID);
            if (!submission || submission->state != QStringLiteral("READY_FOR_REVIEW"))
                return state->arrived(Step::addItem, conflict("The review submission isn't open."));
            // The narrower check goes first. The one below would also match an item already sent,
            // and the client would then get the general message in place of the one that names the
            // item.
            if (state->held(type, id, true))
                return state->arrived(Step::addItem, conflict(QStringLiteral("An item %1 %2 is already submitted for review.")
                                                                  .arg(relationshipOf(type), id).toUtf8().constData()));
            if (state->held(type, id, false)) return state->arrived(Step::addItem, conflict("The item is already in a review submission."));
            state->add(*submission, type, id);
            return state->arrived(Step::addItem, answer(QJsonObject{{QStringLiteral("data"), linkage(QStringLiteral("reviewSubmissionItems"),
                                                                                                      submission->items.last().id)}},
                                                        201));
        });
    });

    for (int n = 1; n <= capacity; ++n) {
        const QString id = QStringLiteral("rs%1").arg(n);
        const QByteArray path = "/v1/reviewSubmissions/" + id.toUtf8();
        server.onHandler("GET", path + "/items", [state, id](const FakeServer::Request &) {
            std::lock_guard lock(state->mutex);
            QJsonArray data, included;
            // An id that hasn't been created yet gives an empty list and not a 404, since its
            // route exists from the start.
            if (const auto *submission = state->find(id)) {
                for (const auto &item : submission->items) {
                    data.append(QJsonObject{
                        {QStringLiteral("type"), QStringLiteral("reviewSubmissionItems")},
                        {QStringLiteral("id"), item.id},
                        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("state"), QStringLiteral("READY_FOR_REVIEW")}}},
                        {QStringLiteral("relationships"),
                         QJsonObject{{relationshipOf(item.type), QJsonObject{{QStringLiteral("data"), linkage(item.type, item.linkedID)}}}}}});
                    auto linked = linkage(item.type, item.linkedID);
                    const QString name = state->names.value(item.type + u'/' + item.linkedID);
                    // Attributes are added only for a resource the test has named; otherwise just
                    // its type and id are included.
                    if (!name.isEmpty())
                        linked.insert(QStringLiteral("attributes"),
                                      QJsonObject{{item.type == QStringLiteral("appEvents") ? QStringLiteral("referenceName")
                                                                                           : QStringLiteral("versionString"),
                                                   name}});
                    // Included resources are listed once, even if two items link to the same one.
                    if (!included.contains(linked)) included.append(linked);
                }
            }
            return answer(QJsonObject{{QStringLiteral("data"), data}, {QStringLiteral("included"), included}});
        });
        server.onHandler("PATCH", path, [state, id](const FakeServer::Request &) {
            std::lock_guard lock(state->mutex);
            return state->applying(Step::submit, [state, id] {
                auto *submission = state->find(id);
                if (!submission || submission->state != QStringLiteral("READY_FOR_REVIEW"))
                    return state->arrived(Step::submit, conflict("The review submission isn't open."));
                // An empty submission is refused and stays open, so items can still be added and
                // the submit repeated.
                if (submission->items.isEmpty()) return state->arrived(Step::submit, conflict("The review submission has no items."));
                submission->state = QStringLiteral("WAITING_FOR_REVIEW");
                return state->arrived(Step::submit, answer(QJsonObject{
                                        {QStringLiteral("data"),
                                         QJsonObject{{QStringLiteral("type"), QStringLiteral("reviewSubmissions")},
                                                     {QStringLiteral("id"), id},
                                                     {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("state"), submission->state}}}}}}));
            });
        });
    }
}

// The step's change is still made; only its answer is lost. The connection is dropped with the
// gate given here, so the test can decide when the client notices.
void ReviewSubmissionFake::hangUpAfter(Step step, std::shared_ptr<FakeServer::Gate> gate) {
    std::lock_guard lock(m_state->mutex);
    m_state->hangUp[int(step)] = true;
    m_state->gates[int(step)] = std::move(gate);
}

void ReviewSubmissionFake::answerAfter(Step step, int status, std::shared_ptr<FakeServer::Gate> gate) {
    std::lock_guard lock(m_state->mutex);
    m_state->answersAfter[int(step)] = std::make_pair(status, std::move(gate));
}

void ReviewSubmissionFake::holdThenApply(Step step) {
    std::lock_guard lock(m_state->mutex);
    m_state->holdUnapplied[int(step)] = true;
}

bool ReviewSubmissionFake::applyHeld() {
    std::shared_ptr<FakeServer::Gate> gate;
    {
        std::lock_guard lock(m_state->mutex);
        // Taking the change out makes it run once: a second call finds nothing and returns false.
        const auto apply = std::exchange(m_state->heldChange, nullptr);
        if (!apply) return false;
        // For a held create, the count goes from 1 to 0 here and back to 1 when arrived() runs
        // inside apply(). The answer that apply() returns is dropped, as the client's connection
        // gets none.
        --m_state->sent[int(m_state->heldStep)];   // counted once: it is counted again as it applies
        apply();
        gate = std::exchange(m_state->heldGate, nullptr);
    }
    // Opened after the lock is released and the change is made, so a client that looks again once
    // its connection drops finds the change in place.
    gate->open();
    return true;
}

int ReviewSubmissionFake::sent(Step step) const {
    std::lock_guard lock(m_state->mutex);
    return m_state->sent[int(step)];
}

int ReviewSubmissionFake::submissions() const {
    std::lock_guard lock(m_state->mutex);
    return int(m_state->submissions.size());
}

// Still false for an item that sits in an open submission: it has to have been sent for review.
bool ReviewSubmissionFake::isSubmitted(const QString &type, const QString &id) const {
    std::lock_guard lock(m_state->mutex);
    return m_state->held(type, id, true);
}

void ReviewSubmissionFake::name(const QString &type, const QString &id, const QString &name) {
    std::lock_guard lock(m_state->mutex);
    m_state->names.insert(type + u'/' + id, name);
}

void ReviewSubmissionFake::addOpen(const QString &platform, const QList<QPair<QString, QString>> &items) {
    std::lock_guard lock(m_state->mutex);
    // This goes around the handlers, so neither sent() nor the conflict checks see it, and a test
    // can set up states that requests would be refused. The submission is looked up after open()
    // has appended it, so the pointer is valid for the loop.
    auto *submission = m_state->find(m_state->open(platform));
    for (const auto &[type, id] : items) m_state->add(*submission, type, id);
}

void ReviewSubmissionFake::addSubmitted(const QString &platform, const QList<QPair<QString, QString>> &items) {
    std::lock_guard lock(m_state->mutex);
    auto *submission = m_state->find(m_state->open(platform));
    for (const auto &[type, id] : items) m_state->add(*submission, type, id);
    // Set last, directly on the submission: the items are in place by then, and no submit request
    // is counted.
    submission->state = QStringLiteral("WAITING_FOR_REVIEW");
}
