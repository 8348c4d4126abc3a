#pragma once

#include <QNetworkAccessManager>
#include <QWidget>

#include <memory>

class Defaults;
class QLineEdit;
class QPushButton;
class StatusLine;

// The "On-device model" tab: the address of the OpenAI-compatible server on
// this computer ("Tolvaren.AI.Endpoint") and the model to ask for
// ("Tolvaren.AI.Model"), with a connection test. Only loopback addresses are
// stored: what the user writes never leaves this computer.
class OnDeviceModelSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit OnDeviceModelSettingsView(Defaults &defaults, QWidget *parent = nullptr);

    static QString defaultAddress() { return QStringLiteral("http://127.0.0.1:8080/v1"); }

    QLineEdit *endpointField() const { return m_endpoint; }
    QLineEdit *modelField() const { return m_model; }
    QPushButton *testButton() const { return m_test; }
    StatusLine *addressProblem() const { return m_addressProblem; }
    StatusLine *testStatus() const { return m_status; }

    void testConnection();

private:
    void endpointEdited(const QString &text);

    Defaults &m_defaults;
    // Shared with a running test, which may outlive the tab.
    std::shared_ptr<QNetworkAccessManager> m_network = std::make_shared<QNetworkAccessManager>();
    QLineEdit *m_endpoint;
    QLineEdit *m_model;
    QPushButton *m_test;
    StatusLine *m_addressProblem;
    StatusLine *m_status;
    bool m_testing = false;
};
