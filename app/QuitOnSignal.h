// SPDX-License-Identifier: GPL-3.0-or-later
// The signals a session's end or the user's kill sends (TERM, HUP, INT) end the application's loop, so that the
// shutdown (EndMervo: hang-up, window place saved) runs instead of the process dying where it stands.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace app {

class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

private:
    QSocketNotifier* FNotifier = nullptr;
};

} // namespace app
