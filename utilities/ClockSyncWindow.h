// SPDX-License-Identifier: GPL-3.0-or-later
// The clock window: the time of an RFC 868 server beside the system clock, and the system clock set to it.
#pragma once

#include "core/MainState.h"
#include "netutils/TimeProtocol.h"
#include "platform/ClockSetter.h"
#include "widgets/VrClock.h"
#include "widgets/VrMatrix.h"
#include "widgets/VrShadowButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace utilities {

// Created when opened and released when closed; reachable meanwhile through Form6.
class TForm6 : public QWidget {
    Q_OBJECT
public:
    // The clock is set through `setter` when given, else through timedated on the system bus.
    explicit TForm6(core::MainState& mainState, std::unique_ptr<platform::ClockSetter> setter = nullptr,
                    QWidget* parent = nullptr);
    ~TForm6() override;

    QLabel* MyGradCap;
    widgets::TVrMatrix* VrMatrix1;
    // The message of the LED line in full, wrapped: a long error need not be read as it scrolls by.
    QLabel* lblStatus;
    // The time server, "HOST" or "HOST:PORT"; a change is used from the next request and kept in the settings.
    QLineEdit* edtServer;
    QLabel* VrLabel1;
    widgets::TVrClock* VrClock1;
    QLabel* VrLabel2;
    widgets::TVrClock* VrClock2;
    widgets::TVrShadowButton* VrShadowButton1;
    widgets::TVrShadowButton* SetButton;
    netutils::TWSTimeClient* WSTimeClient1;
    QTimer* VrTimer1;

    // Milliseconds of a clock that only ever runs forward, whatever is done to the system clock; tests
    // replace it to let time pass.
    std::function<qint64()> Monotonic;

    // The fetched instant as it stands now: the answer plus the time that has passed since it came.
    QDateTime InternetTime() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void StartShot();
    void VrShadowButton1Click();
    void ShowReply(const QDateTime& universal);
    void MyError(const QString& text);
    void UseServer(const QString& server);
    void edtServerChanged();
    void Say(const QString& text);
    void AdjustClock2();
    void SetMyClock();
    void ClockSet(bool ok, const QString& error);
    void ShutMe();
    void BackToWaiting();

    core::MainState& FState;
    std::unique_ptr<platform::ClockSetter> FSetter;
    // UTC and a monotonic clock: a change of the system clock meanwhile does not move the fetched time.
    QDateTime FFetched;
    qint64 FFetchedAt = 0;
    bool FSetting = false;
};

extern TForm6* Form6;

} // namespace utilities
