// SPDX-License-Identifier: GPL-3.0-or-later
// The trace route window: one ICMP echo a hop, the time-to-live growing until the host itself answers.
#pragma once

#include "core/MainState.h"
#include "netutils/TraceRoute.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QWidget>
#include <functional>

namespace utilities {

// Created when opened and released when closed; reachable meanwhile through Form23. The trace runs by events
// on the window's thread: one probe out at a time, Trace disabled while it runs, Cancel taking effect at the
// next answer, and closing dropping the probe that waits.
class TForm23 : public QWidget {
    Q_OBJECT
public:
    explicit TForm23(core::MainState& mainState, QWidget* parent = nullptr);
    ~TForm23() override;

    QLineEdit* HostEdit;
    QLineEdit* edtSize;
    QLineEdit* edtTimeout;
    QPushButton* btnTrace;
    QPushButton* CancelButton;
    QPushButton* btnClose;
    QLabel* lblTracing;
    QTreeWidget* lvTrace;
    QStatusBar* StatusBar1;
    // Its MaxHops is the furthest hop a trace goes to.
    netutils::TTraceRoute* Trace;
    // Messages go through this so that tests can answer them; a warning box by default.
    std::function<void(QWidget*, const QString&)> ShowMessage;

    bool Tracing() const { return FRunning; }

signals:
    // The trace has ended; the status line says how.
    void TraceEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void btnTraceClick();
    void CancelButtonClick();
    void LookupSocketDnsLookupDone(const QString& address, int error);
    void TraceFinished(netutils::TTraceRoute::Outcome outcome, const QString& status);
    void AddRow(int hop, const QHostAddress& from, int roundTripMs);
    void End(const QString& status, bool clearProgress);

    core::MainState& FState;
    bool FCancel = false;
    bool FRunning = false;
    int FLookupId = -1;
};

extern TForm23* Form23;

} // namespace utilities
