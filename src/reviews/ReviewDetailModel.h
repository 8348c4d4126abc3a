#pragma once

#include "ai/AIEndpoint.h"
#include "connect/ASCCredentials.h"
#include "connect/ASCRecords.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AIService;
class ReviewsModel;

// The editing state of the review detail pane: the reply being written for
// the shown review, the on-device model's draft and translation of it, and
// the submit and delete that go through the screen's ReviewsModel.
//
// The state belongs to the pane, not to a review: it survives a change of
// the shown review, whose published response (or nothing) then replaces the
// editor text. A draft or translation is tied to the review it was asked for:
// when another review is shown by the time it arrives, it is dropped.
//
// A reply App Store Connect didn't answer, and whose review read back without
// it, isn't shown yet: its text stays in the editor, marked as unsent
// (unsentNote), and the response the review does hold shows apart as the
// posted one (postedReply), never the editor's text. Once the review holds it
// (the watch found it), it is the posted reply. While a write of the review
// settles or is watched, the other write (Submit, Delete) is off. A reply
// never confirmed that a screen left since (or a run before) sent is in the
// editor, kept unsent, when its review is shown.
class ReviewDetailModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewDetailModel)
public:
    // endpoint: none for the endpoint of the settings.
    ReviewDetailModel(ReviewsModel &reviews, std::optional<AIEndpoint> endpoint = std::nullopt, QObject *parent = nullptr);
    ~ReviewDetailModel() override;

    // The review to show. Another id loads its response into the editor; the
    // same id (a reload) only refreshes what is shown.
    void setReview(const CustomerReview &review);
    const CustomerReview &review() const { return m_review; }
    void setCredentials(ASCCredentials credentials) { m_credentials = std::move(credentials); }

    QString replyDraft() const { return m_replyDraft; }
    void setReplyDraft(const QString &text);
    bool isSuggesting() const { return m_isSuggesting; }
    bool isSubmitting() const { return m_isSubmitting; }
    bool isDeleting() const { return m_isDeleting; }

    bool hasResponse() const { return m_review.response.has_value(); }
    bool isModelAvailable() const;
    bool isLanguageKnown() const;
    // Not sending (nor settling a send App Store Connect didn't answer), the
    // draft holds something besides white space and line breaks, and it
    // differs from the reply the review holds.
    bool canSubmit() const;
    bool showsTranslate() const { return isModelAvailable() && isLanguageKnown() && !m_replyDraft.isEmpty(); }
    // A response, and no other write of the review sending or settling.
    bool canDelete() const;
    // User-perceived characters of the draft, white space included.
    int characterCount() const;

    // The texts of the pane.
    // "Your published reply" for a response in state PUBLISHED, else "Your reply" (none, or one pending publication).
    QString headerText() const;
    QString submitLabel() const;       // "Sending…" / "Update reply" / "Submit reply"
    QString aiDraftLabel() const;      // "Drafting…" / "AI draft"
    QString translateLabel() const;    // "Translate to " + territory
    QString stateBadgeText() const;    // the response's state, "_" shown as spaces
    QString countText() const;         // "12 chars"
    // The editor holds a reply App Store Connect didn't show when read back
    // (until another review is shown, it is sent again or the review holds it).
    bool keepsUnsent() const { return m_unsentReviewID && *m_unsentReviewID == m_review.id; }
    // "Not shown yet: your reply stays here."
    static QString unsentNote();
    // While keepsUnsent(): the reply App Store Connect holds for the review, if any.
    std::optional<QString> postedReply() const;

    QCoro::Task<> draftWithAI();
    QCoro::Task<> translate();
    // Both act on the shown review only while the screen's list, read for
    // the chosen app, still selects it (ReviewsModel::writableReview).
    QCoro::Task<> submit();
    QCoro::Task<> deleteReply();

    AIService &ai() const { return *m_ai; }

Q_SIGNALS:
    void reviewChanged();   // keepsUnsent() and postedReply() too
    void replyDraftChanged();
    void busyChanged();            // isSuggesting, isSubmitting, isDeleting
    void availabilityChanged();

private:
    void setSuggesting(bool value);
    void setSubmitting(bool value);
    void setDeleting(bool value);
    QCoro::Task<> runSuggestion(bool translating);

    QString m_writingReviewID;   // the review the last submit or delete was of
    ReviewsModel &m_reviews;
    CustomerReview m_review;
    bool m_hasReview = false;
    ASCCredentials m_credentials;
    QString m_replyDraft;
    bool m_isSuggesting = false;
    bool m_isSubmitting = false;
    bool m_isDeleting = false;
    std::optional<QString> m_unsentReviewID;   // whose reply, in the editor, was read back as not posted
    std::unique_ptr<AIService> m_ai;
};
