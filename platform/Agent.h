// SPDX-License-Identifier: GPL-3.0-or-later
// The talking character that announces new mail: load, show, speak in order, hide, unload.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace platform {

class Agent {
public:
    virtual ~Agent() = default;

    // Loads the character `<id>.acs` from the characters folder; false when it can't be had.
    virtual bool Load(const QString& characterId) = 0;
    virtual void Show() = 0;
    // Queues one sentence; sentences are spoken in the order given.
    virtual void Speak(const QString& text) = 0;
    virtual void Hide() = 0;
    virtual void Unload() = 0;

    bool Connected = false;
    // Called on the GUI thread, never from inside a call above, when the queue has run empty.
    std::function<void()> OnIdleStart;
};

} // namespace platform
