#pragma once

#include "ui/GlassCard.h"

#include <QDateTime>
#include <QTimeZone>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ReviewsModel;
class ReviewsSummaryModel;

// The "AI weekly summary" card of the Reviews tool: the window picker (7, 14
// or 30 days), "Generate", the count of reviews in the window, the last
// failure, and the last summary with its sentiment, three panels of phrases
// and when it was made. It stays while the window holds no review (with the
// button disabled), so a wider window can still be chosen.
class ReviewsSummaryCard : public GlassCard {
    Q_OBJECT
public:
    ReviewsSummaryCard(ReviewsModel &reviews, ReviewsSummaryModel &summary, std::function<QDateTime()> now,
                       std::function<QTimeZone()> zone, QWidget *parent = nullptr);

    int window() const { return m_window; }
    void setWindow(int days);
    // The reviews the window holds now, newest first.
    qsizetype windowedCount() const;

    QComboBox *windowPicker() const { return m_picker; }
    QPushButton *generateButton() const { return m_generate; }
    QLabel *captionLabel() const { return m_caption; }
    QLabel *errorLabel() const { return m_error; }
    bool showsError() const { return !m_errorRow->isHidden(); }
    QWidget *summaryArea() const { return m_summaryArea; }
    QLabel *generatedLabel() const { return m_generatedAt; }

    void refresh();

private:
    void generate();
    void rebuildSummary();

    ReviewsModel &m_reviews;
    ReviewsSummaryModel &m_summary;
    std::function<QDateTime()> m_now;
    std::function<QTimeZone()> m_zone;
    int m_window;
    QComboBox *m_picker;
    QPushButton *m_generate;
    QLabel *m_caption;
    QWidget *m_errorRow;
    QLabel *m_error;
    QWidget *m_summaryArea;
    QLabel *m_generatedAt = nullptr;
    QVBoxLayout *m_summaryLayout;
};
