#pragma once

#include "search/iTunesSearchService.h"

// The system's word on the network, as a test sets it: down or up for every
// address (loopback ones too, so a fake store on 127.0.0.1 stands for the
// real one), with the change announced as the system announces it.
class FakeReachability : public NetworkReachability {
public:
    explicit FakeReachability(bool down) : m_down(down) {}
    bool isDown(const QUrl &) const override { return m_down; }
    void setDown(bool down) {
        m_down = down;
        Q_EMIT changed();
    }

private:
    bool m_down;
};
