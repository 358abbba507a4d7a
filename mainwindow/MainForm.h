// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the clock, date, address and message-count labels, the tray icon and its menu, driven by a
// one-second tick that checks the mail and notifies.
#pragma once

#include "appearance/skin/SkinPlacement.h"
#include "core/CheckCycle.h"
#include "core/DialUp.h"
#include "core/MainState.h"
#include "core/Notification.h"
#include "core/ZanSmartStart.h"
#include "platform/Dialer.h"
#include "widgets/OrganicShapeControls.h"
#include "widgets/OrganicShapeForm.h"
#include "widgets/OrganicShapeTrackBar.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

namespace platform {
class TrayIcon;
}
namespace widgets {
class TMagicHints;
}

namespace mainwindow {

// The services the main window works through; any left empty gets the real one.
struct MainServices {
    std::unique_ptr<core::NetworkAddressProbe> Probe;
    std::unique_ptr<core::MailboxChecker> Checker;
    // Made over Checker when empty.
    std::unique_ptr<core::CheckRunner> Runner;
    // The dial-up line; NetworkManager on the system bus when empty.
    std::unique_ptr<platform::Dialer> RasDialer;
    std::unique_ptr<platform::SoundPlayer> Sound;
    std::unique_ptr<platform::Agent> Agent;
    // Made and given its stored values (which may touch the autostart folders) when empty.
    std::unique_ptr<core::TZanSmartStart> AutoStart;
    // The skin buttons' clicks; a player of their own, so that a click never cuts the new-mail sound.
    std::unique_ptr<platform::SoundPlayer> ClickSound;
    // Shows a problem the user should know of (a skin that could not be loaded as it is); a message box
    // that does not block when empty.
    std::function<void(const QString&)> ShowProblem;
    // Offers the user a way on (a question whose "Yes" runs onYes); a message box that does not block when
    // empty.
    std::function<void(const QString& text, std::function<void()> onYes)> Offer;
};

// A window reached from the menu, given by the program's entry so that the main window includes none of
// their headers. IsOpen may be empty (then the window is taken as closed).
struct WindowOpener {
    std::function<bool()> IsOpen;
    std::function<void()> Open;
};

struct WindowOpeners {
    WindowOpener ChangeSkin, ChangeColor, Readmails, ZanFTP, ZanCQMessages, Chat, TraceRoute, SynchroniseClock,
        Whoisquery, MainSetUp, Accountssetup, YearCalendar, About;
};

class TMainForm : public widgets::TOrganicShapeGlassForm,
                  public core::MainState,
                  private core::CycleHost,
                  private core::NotifyHost {
    Q_OBJECT
public:
    explicit TMainForm(const QString& appDir, MainServices services = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    widgets::TOrganicShapeLabel* IPTime;
    widgets::TOrganicShapeLabel* TextDNS;
    widgets::TOrganicShapeLabel* TextMsgCount;
    widgets::TOrganicShapeLabel* IPDate;
    widgets::TOrganicShapeButton* ExitButton;
    widgets::TOrganicShapeButton* MinimizeButton;
    widgets::TOrganicShapeTrackBar* Tracker;
    QTimer* Timer1;
    platform::TrayIcon* MyTrayIcon;
    QList<QIcon> ImageList1;
    // The resting tray icon while the last check could not count every account.
    QIcon FailedIcon;
    widgets::TMagicHints* MagicHints1;

    QMenu* PopupMenu1;
    QAction *ShowMervo1, *HideMervo1, *StayonTop1, *StopblinkTrayIcon1, *ChangeSkin1, *ChangeColor1, *CheckmailNow1,
        *Readmails1, *RunMailsprogram1, *InternetUtils1, *ConnecttoInternetwithRAS2, *ZanFTP1, *ZanCQMessages1, *Chat1,
        *TraceRoute1, *SynchroniseClock2, *Whoisquery1, *MainSetUp1, *Accountssetup1, *YearCalendar1, *Help1, *About1,
        *Exit1;

    WindowOpeners Openers;
    // How a file is opened and a program started; tests watch them.
    std::function<bool(const QUrl&)> OpenUrl;
    std::function<bool(const QString& program, const QStringList& arguments)> StartProgram;

    // Applies the configured transparency percent (0 opaque .. 80) to the window.
    void SetTransparencyPercent(int percent) override;
    int TransparencyPercent() const override;
    // The header list of the last check and the accounts it could not count, as the hint box shows them.
    QString WindowHint() const;
    // The tray icon's tooltip: the program, the message count and the accounts the last check failed.
    QString TrayHint() const;
    bool KTop() const { return FKTop; }
    bool CheckItemsEnabled() const;

    core::TZanSmartStart& MervoAutoStart() { return *FServices.AutoStart; }
    platform::Dialer* RasDialer() { return FServices.RasDialer.get(); }
    core::CheckCycle& Cycle() { return *FCycle; }
    core::DialUp* DialUp1() { return FDialUp; }
    core::Notifier& Notification() { return *FNotifier; }

public slots:
    void Timer1Timer();
    void ShowOver();
    void ExitButtonClick();
    void MinimizeButtonClick();
    // The slider let go: its position becomes the transparency; below 6 it snaps back to 0 (opaque).
    void TrackerStopChanged();
    // Loads the skin named by SkinText and places it (the skin chooser calls it after a change too).
    void PlaceSkin();
    void EndAgentControl();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void ApplyMinimized() override;
    void ApplyHintStyle() override;

private:
    // CycleHost
    void SetIPTime(const QString& text) override { IPTime->setText(text); }
    QString IPTimeText() const override { return IPTime->text(); }
    void SetTextDNS(const QString& text) override { TextDNS->setText(text); }
    void SetIPDate(const QString& text) override { IPDate->setText(text); }
    void SetTextMsgCount(const QString& text) override;
    void SetCheckFailures(const QStringList& failures) override;
    void SetWindowHint(const QString& text) override { FWindowHint = text; }
    void StartTimer1() override { Timer1->start(); }
    void StopTimer1() override { Timer1->stop(); }
    bool ReadmailsEnabled() const override { return Readmails1->isEnabled(); }
    void SetCheckItemsEnabled(bool enabled) override;
    void StopBlinkingForTime() override;
    void Notify(std::int32_t total) override;
    // NotifyHost
    void ShowBlinking(bool blinking) override;
    void PopUp() override;

    void MakeMenu();
    void MakeServices(MainServices services);
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption, void (TMainForm::*handler)());
    QAction* AddOpener(QMenu* menu, const char* name, const QString& caption, WindowOpener WindowOpeners::*opener);
    void OpenWindow(const WindowOpener& opener);

    void ShowMervo1Click();
    void HideMervo1Click();
    void StayonTop1Click();
    void StopblinkTrayIcon1Click();
    void CheckmailNow1Click();
    void Readmails1Click();
    void RunMailsprogram1Click();
    void ConnecttoInternetwithRAS2Click();
    void MainSetUp1Click();
    void Accountssetup1Click();
    void Help1Click();
    void Exit1Click();

    void MainSetting();
    void UpdateTrayHint();
    // The icons the tray shows and cycles: the failed one first while a check failed.
    QList<QIcon> TrayIcons() const;
    // At the first start without accounts, the accounts window once (remembered in the settings).
    void OfferAccountsSetup();
    void ShowHintAt(widgets::TOrganicShapeLabel* label);
    void ConnectLabel(widgets::TOrganicShapeLabel* label);
    void SetKTop(bool on);
    void PopupAt(const QPoint& globalPos);
    void EndMervo();

    // Opacity as set by the program; the platform may round what windowOpacity() gives back.
    int FTransparencyPercent = 0;
    bool FEnded = false;
    bool FKTop = false;
    QString FWindowHint;
    QStringList FCheckFailures;
    // The count label's text as the check last set it; a new skin placement writes its own first.
    QString FCountText;
    bool FShownOnce = false;
    skin::MainSkinParts FParts;
    core::DialUp* FDialUp = nullptr;
    MainServices FServices;
    std::unique_ptr<core::Notifier> FNotifier;
    std::unique_ptr<core::CheckCycle> FCycle;
};

// The one main window, for the windows opened from it.
extern TMainForm* MainForm;

} // namespace mainwindow
