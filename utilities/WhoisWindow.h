// SPDX-License-Identifier: GPL-3.0-or-later
// The whois window: asks a whois server about a domain and shows the answer as plain text.
#pragma once

#include "core/MainState.h"
#include "widgets/VrShadowButton.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace netutils {
class TWhois;
}

namespace utilities {

// The spinning mark shown while a query runs.
class TQueryAnimation : public QWidget {
    Q_OBJECT
public:
    explicit TQueryAnimation(QWidget* parent = nullptr);
    bool Active() const { return FTimer.isActive(); }
    void SetActive(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer FTimer;
    int FStep = 0;
};

// Created when opened and released when closed; reachable meanwhile through Form24. The query runs on a
// worker: the window stays responsive, and closing it cancels the query.
class TForm24 : public QWidget {
    Q_OBJECT
public:
    explicit TForm24(core::MainState& mainState, QWidget* parent = nullptr);
    ~TForm24() override;

    QLabel* MyGradCap;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QLabel* Label2;
    QLineEdit* Edit1;
    TQueryAnimation* Animate1;
    QPlainTextEdit* Memo1;
    widgets::TVrShadowButton* VrShadowButton1;

    // Messages go through this so that tests can answer them; a warning box by default.
    std::function<void(QWidget*, const QString&)> ShowMessage;

    bool Querying() const { return FRunning != nullptr; }

signals:
    // A query has ended and its answer is in Memo1.
    void QueryDone();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormShow();
    void Button1Click();
    void ShowAnswer(const QString& answer);

    core::MainState& FState;
    std::shared_ptr<netutils::TWhois> FRunning;
    QFutureWatcher<QString>* FWatcher;
};

extern TForm24* Form24;

} // namespace utilities
