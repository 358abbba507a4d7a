// SPDX-License-Identifier: GPL-3.0-or-later
// One Mervo per settings folder: the first start holds a lock file there and listens on a local socket; a later
// start asks it to show its window and ends, so that two copies never write the same Mervo.ini.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

namespace app {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        // This process holds the lock and listens: it is the one Mervo of its folder.
        First,
        // Another Mervo holds the lock and was asked to show its window.
        Raised,
        // Another Mervo holds the lock but did not answer.
        NoAnswer,
    };

    explicit SingleInstance(const QString& appDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and listens, or asks the holder to come forward. A folder where no lock can be written
    // (read-only) gives First: the program runs, unguarded, as it would without this.
    Outcome Claim();
    // The process that holds the lock, when another one does.
    qint64 HolderPid() const { return FHolderPid; }
    // How long a later start waits for the holder's answer.
    int AnswerTimeoutMs = 5000;

signals:
    // A later start asked for the window.
    void RaiseRequested();

private:
    bool AskHolder();
    void Answer();

    QString FServerName;
    QLockFile FLock;
    QLocalServer* FServer = nullptr;
    qint64 FHolderPid = 0;
};

// The local socket of the Mervo using appDir: one per folder and user, in the user's runtime folder.
QString ServerName(const QString& appDir);

} // namespace app
