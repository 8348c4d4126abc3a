#pragma once

#include "store/KeywordRankSnapshot.h"
#include "store/ObjectStore.h"

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// A second connection beside the app's own (openBeside), writing as the rank
// pass does on a thread of its own: 2,000 rank snapshots of 200 keywords a
// pass, stored in steps, a pass every `every` (0: one after another), until
// stopped.
class RankPassWriter {
public:
    // afterPass: called on the writer's thread after every pass.
    RankPassWriter(const QString &path, std::chrono::milliseconds every, std::function<void()> afterPass = {})
        : m_thread([this, path, every, afterPass = std::move(afterPass)] {
              ObjectStore connection;
              if (connection.openBeside(path)) return;
              for (int pass = 0; !m_stop; ++pass) {
                  const auto next = std::chrono::steady_clock::now() + every;
                  QList<KeywordRankSnapshot> rows;
                  for (int i = 0; i < 2000; ++i)
                      rows.append(KeywordRankSnapshot::create(QStringLiteral("focus timer %1").arg(i % 200), QStringLiteral("us"),
                                                              QStringLiteral("com.ulmora.focus"), (i + pass) % 51, 200));
                  if (!connection.writeInSteps(rows.size(), [&](qsizetype i) { return connection.insert(rows[i]); })) ++m_writes;
                  if (afterPass) afterPass();
                  std::this_thread::sleep_until(next);
              }
          }) {}
    ~RankPassWriter() { stop(); }

    // Ends the writes after the pass under way, and waits for it.
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    // The passes stored whole.
    int writes() const { return m_writes; }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_writes = 0;
    std::thread m_thread;   // last: it starts once the flags above are made
};
