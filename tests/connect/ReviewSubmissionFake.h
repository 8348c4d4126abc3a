#pragma once

#include "ConnectTestSupport.h"

#include <QString>

#include <memory>

// App Store Connect's review submissions of one app, kept as they are made:
// it answers the requests of the submission flow on `server` from its own
// state (the app's open submissions, making one, a submission's items,
// adding an item, submitting), so what one attempt made is what the next one
// reads. As App Store Connect does, it refuses (409) a second open submission
// for a platform, an item that a submission not yet completed already holds,
// an item for a submission no longer open, and submitting one without items.
// Submissions are "rs1", "rs2", … in the order made (at most `capacity`),
// items "item1", "item2", ….
class ReviewSubmissionFake {
public:
    enum class Step { create, addItem, submit };
    static constexpr int capacity = 4;

    ReviewSubmissionFake(AscFakeServer &server, const QString &appID);

    // The next request of `step` is applied, then the connection closes
    // without an answer (an unanswered write), once `gate` opens when given.
    void hangUpAfter(Step step, std::shared_ptr<FakeServer::Gate> gate = {});
    // The next request of `step` is applied, then answered with `status` in
    // place of its own answer (0: its own; a 5xx: a gateway's after the change
    // was made), once `gate` opens when given.
    void answerAfter(Step step, int status, std::shared_ptr<FakeServer::Gate> gate = {});
    // The next request of `step` gets no answer and isn't applied yet: the
    // client's deadline passes while App Store Connect is still making the
    // change, which applyHeld() then makes (as it would have been made when it
    // arrived) before the connection closes unanswered.
    void holdThenApply(Step step);
    // Makes the change of the request held by holdThenApply; false when none arrived.
    bool applyHeld();
    // How many requests of `step` arrived, applied or refused.
    int sent(Step step) const;
    // Submissions made, in any state.
    int submissions() const;
    // Whether the version ("appStoreVersions") or event ("appEvents") `id` is
    // in a submission sent for review.
    bool isSubmitted(const QString &type, const QString &id) const;
    // An open submission made before, holding these items (type, id).
    void addOpen(const QString &platform, const QList<QPair<QString, QString>> &items = {});
    // A submission sent for review before (Waiting For Review), holding these items.
    void addSubmitted(const QString &platform, const QList<QPair<QString, QString>> &items);
    // The version string ("appStoreVersions") or reference name ("appEvents")
    // of an item, sent with the items read when they are included.
    void name(const QString &type, const QString &id, const QString &name);

private:
    struct State;
    std::shared_ptr<State> m_state;
};
