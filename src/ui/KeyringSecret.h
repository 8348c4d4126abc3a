#pragma once

#include <QObject>
#include <QString>

#include <optional>

// One secret text kept in the system keyring (a private key), mirrored in
// memory. The text is read once at creation (loaded()); setText() changes the
// text at once and writes it in the background, the latest text winning when
// several arrive during a write (an empty text removes the item).
//
// A read that fails is an error (error()), never "no secret": nothing deletes
// or replaces the item because a read failed, and a text set before the first
// read ended wins over what the read brings. Stored bytes that are not UTF-8
// read as an empty text.
class KeyringSecret : public QObject {
    Q_OBJECT
public:
    enum class FirstRead { now, later };
    // later: the first read waits for load() (a caller that moves an older copy in first).
    KeyringSecret(QString service, QString account, QObject *parent = nullptr, FirstRead firstRead = FirstRead::now);

    // Starts the first read when it was left for later.
    void load();

    // While held, reads wait (the secret counts as loading) and start together
    // at release: the app holds them while it builds and paints its first
    // window, whose screens ask for their credentials, so that the keyring's
    // client library and threads start after that frame. Main thread only.
    static void holdReads();
    static void releaseReads();

    const QString &text() const { return m_text; }
    void setText(const QString &text);

    bool isLoaded() const { return m_loaded; }
    // The keyring's last failure in words; empty while it answers.
    QString error() const { return m_error; }
    // Reads again after a failed read (a keyring the user has since unlocked).
    void retryIfReadFailed();
    // No keyring work is running or waiting.
    bool isIdle() const { return m_loaded && !m_reading && !m_writing; }

Q_SIGNALS:
    void textChanged();     // only when a read brought another text
    void loaded();          // the first read ended, whatever it found
    void errorChanged();
    void idle();

private:
    void startRead();
    void runRead();
    void startWrites();
    void setError(const QString &error);
    void finishIfIdle();

    QString m_service;
    QString m_account;
    QString m_text;
    bool m_loaded = false;
    bool m_reading = false;
    bool m_readStarted = false;
    bool m_writing = false;
    bool m_readFailed = false;
    bool m_edited = false;                     // set before a read ended
    std::optional<QString> m_keyringHolds;     // what the item holds ("" for none), when known
    std::optional<QString> m_wanted;           // what the item should hold
    QString m_error;
    int m_generation = 0;
};
