#pragma once

#include "connect/UnansweredWrite.h"

#include <QList>

#include <functional>

// Answers the question asked before a write App Store Connect never
// confirmed is sent again (UnansweredWrite::setAsk), as the user would, and
// keeps each question asked. The answerer in force before is given back after.
// `whileAsked` runs while a question stands, before it is answered (a first
// attempt that lands meanwhile).
struct ResendAnswers {
    bool yes = true;
    QList<UnansweredWrite::Question> asked;
    std::function<void()> whileAsked;
    UnansweredWrite::Ask before = UnansweredWrite::ask();

    explicit ResendAnswers(bool answer = true) : yes(answer) {
        UnansweredWrite::setAsk([this](UnansweredWrite::Question question) -> QCoro::Task<bool> {
            asked.append(question);
            if (whileAsked) whileAsked();
            co_return yes;
        });
    }
    ~ResendAnswers() { UnansweredWrite::setAsk(before); }
    ResendAnswers(const ResendAnswers &) = delete;
    ResendAnswers &operator=(const ResendAnswers &) = delete;
};
