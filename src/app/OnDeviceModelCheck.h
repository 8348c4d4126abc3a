#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

// The settings window's test of the on-device model endpoint: asks the
// server for its model list and says, in one line, whether the configured
// model can be used.
namespace OnDeviceModelCheck {

struct Outcome {
    bool ok = false;
    QString text;
};

// Only http(s) to localhost, 127.0.0.0/8 or ::1: nothing may leave this computer.
bool isLoopback(const QUrl &url);

QCoro::Task<Outcome> run(QNetworkAccessManager &network, QUrl baseUrl, QString model,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5));

}
