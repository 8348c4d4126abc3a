#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// A command-line tool whose output is shown while it runs. Standard output and
// error share one pipe, so the text keeps the order the tool wrote it in; each
// chunk reaches onChunk as it arrives (decoded across chunk boundaries, so a
// character split between two reads arrives whole). The program gets an
// argument list, never a shell. It never throws: a tool that can't be started
// gives exitStatus -1 and the reason as output. The tool runs in a process
// group of its own under a small watcher: when the app ends, however it ends,
// the whole group (the tool and all it started) is sent SIGTERM, and SIGKILL
// a few seconds later. When the tool ends, what it left in the group gets SIGTERM.
// A caller that may have to end a run early hands it a Stop and keeps a copy.
namespace StreamingProcess {

// The caller's way to end a run before the tool ends: stop() sends the tool's
// whole group SIGTERM, and SIGKILL a few seconds later, as when the app ends.
// A run handed a Stop that was stopped before the tool started never starts it.
// Copies share one state.
class Stop {
public:
    Stop();
    void stop() const;
    bool isStopped() const;

private:
    friend class StopWatch;
    struct State;
    std::shared_ptr<State> m_state;
};

struct Outcome {
    QString output;          // everything written, strict UTF-8; empty when it isn't UTF-8
    int exitStatus = 0;      // -1: not started, or ended by a signal
    bool launched = true;
    QString launchError;     // why it didn't start
};

// The output kept for the result: a tool that writes more keeps only its last bytes.
inline constexpr qsizetype maxKeptBytes = 16 * 1024 * 1024;

QCoro::Task<Outcome> run(QString program, QStringList arguments, std::function<void(const QString &)> onChunk,
                         Stop stop = {});

}
