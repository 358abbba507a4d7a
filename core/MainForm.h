// The main window: the clock, date, address and message-count labels, driven by a one-second tick.
#pragma once

#include "MainState.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace core {

class TMainForm : public QWidget, public MainState {
    Q_OBJECT
public:
    explicit TMainForm(const QString& appDir, QWidget* parent = nullptr);
    ~TMainForm() override;

    QLabel* IPTime;
    QLabel* TextDNS;
    QLabel* TextMsgCount;
    QLabel* IPDate;
    QTimer* Timer1;

    // Applies the configured transparency percent (0 opaque .. 80) to the window.
    void SetTransparencyPercent(int percent);
    int TransparencyPercent() const;

public slots:
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void ApplyMinimized() override;

private:
    void PlaceLabels();
    void EndMervo();

    // Opacity as set by the program; the platform may round what windowOpacity() gives back.
    int FTransparencyPercent = 0;
    bool FEnded = false;
};

// The one main window, for the windows opened from it.
extern TMainForm* MainForm;

} // namespace core
