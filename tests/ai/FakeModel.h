/*
 * Answers chat requests with canned text so that a test can check both what the client makes of
 * the answer and what it sent. Construction sets up the model list and a first answer through
 * `answer`. A test points its client at `endpoint()`, lets it talk, then reads the recorded
 * requests back: `chats` filters them, `lastChat` parses the newest, and `system` and `user` pick
 * its first two messages by position.
 */
#pragma once

#include "ai/AIEndpoint.h"
#include "support/FakeServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// A fake chat-completions server on 127.0.0.1: it lists one model and
// answers every chat with the content it was given, recording what was asked.
struct FakeModel {
    FakeServer server;

    // `modelId` is pasted into the JSON unescaped, so it must not contain quotes or backslashes.
    explicit FakeModel(const QByteArray &content = "ok", const QByteArray &modelId = "test-model") {
        server.on("GET", "/v1/models", FakeServer::json(R"({"object":"list","data":[{"id":")" + modelId + R"("}]})"));
        answer(content);
    }

    AIEndpoint endpoint(const QString &model = {}) const {
        return {QUrl(server.url().toString() + QStringLiteral("/v1")), model};
    }

    // Building through QJsonObject escapes the content, so an answer may itself be JSON text.
    static QByteArray completion(const QString &content) {
        const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
        const QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message},
                                 {QStringLiteral("finish_reason"), QStringLiteral("stop")}};
        return QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
    }

    void answer(const QString &content) { server.on("POST", "/v1/chat/completions", FakeServer::json(completion(content))); }
    void answer(const QByteArray &content) { answer(QString::fromUtf8(content)); }

    QList<FakeServer::Request> chats() const {
        QList<FakeServer::Request> out;
        for (const auto &r : server.requests()) {
            if (r.path == "/v1/chat/completions") out.append(r);
        }
        return out;
    }
    QJsonObject lastChat() const {
        const auto list = chats();
        return list.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(list.last().body).object();
    }
    // With no chat recorded, or an index past the end, each lookup falls through to an empty value
    // and the result is an empty string.
    QString message(int index) const {
        return lastChat().value(QStringLiteral("messages")).toArray().at(index).toObject().value(QStringLiteral("content")).toString();
    }
    QString system() const { return message(0); }
    QString user() const { return message(1); }
};
