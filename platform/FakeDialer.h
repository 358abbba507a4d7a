// SPDX-License-Identifier: GPL-3.0-or-later
// A dial-up line for tests: fixed entries, dials that succeed or fail when the test says, calls counted.
#pragma once

#include "Dialer.h"

namespace platform {

class FakeDialer : public Dialer {
    Q_OBJECT
public:
    using Dialer::Dialer;

    QStringList Entries;
    QStringList Dialled; // Service at each Dial
    int HangUps = 0;
    bool Busy = false;
    bool Up = false;

    QStringList PhonebookEntries() override { return Entries; }
    void Dial() override {
        Dialled << Service();
        Busy = true;
    }
    void HangUp() override {
        ++HangUps;
        Busy = false;
        if (Up) {
            Up = false;
            emit Disconnected(QStringLiteral("Disconnected"));
        }
    }
    bool Dialling() const override { return Busy; }
    bool LineUp() const override { return Up; }

    // The running dial ends as the test decides.
    void Succeed() {
        Busy = false;
        Up = true;
        emit Connected();
    }
    void Fail(const QString& text) {
        Busy = false;
        emit RasError(text);
    }
};

} // namespace platform
