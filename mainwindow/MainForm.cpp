// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the clock, date, address and message-count labels, the tray icon and its menu, driven by a
// one-second tick that checks the mail and notifies.
#include "MainForm.h"

#include "core/Pop3Checker.h"
#include "platform/AppPaths.h"
#include "platform/CharacterAgent.h"
#include "platform/DesktopLaunch.h"
#include "platform/NetworkManagerDialer.h"
#include "platform/NetworkProbe.h"
#include "platform/TrayIcon.h"
#include "widgets/MagicHints.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QWindow>

namespace mainwindow {

// Points at the window while it lives: set at construction, and cleared in the destructor only if
// it still points at it.
TMainForm* MainForm = nullptr;

namespace {

// The default address probe, used when no probe is passed in.
class InterfaceProbe : public core::NetworkAddressProbe {
public:
    QString GetLocalAddress() override { return platform::GetLocalAddress(); }
};
} // namespace

// The skin builds the controls, and they are copied into the named members. The menu must exist
// before the tray icon takes it. The stored settings are read before the services are made, and
// the window is moved to the stored position last.
TMainForm::TMainForm(const QString& appDir, MainServices services, QWidget* parent)
    : widgets::TOrganicShapeGlassForm(parent), FParts(skin::CreateMainControls(*this)) {
    IPTime = FParts.IPTime;
    TextDNS = FParts.TextDNS;
    TextMsgCount = FParts.TextMsgCount;
    IPDate = FParts.IPDate;
    ExitButton = FParts.ExitButton;
    MinimizeButton = FParts.MinimizeButton;
    Tracker = FParts.Tracker;
    Timer1 = new QTimer(this);
    MyTrayIcon = new platform::TrayIcon(this);
    ImageList1 = platform::TrayIcon::DrawMailIcons();
    FailedIcon = platform::TrayIcon::DrawFailedIcon();
    MagicHints1 = new widgets::TMagicHints(this);
    MainForm = this;
    setWindowTitle(QStringLiteral("Mervo"));
    // The program lives in the tray; without a tray host the window keeps its taskbar entry.
    if (platform::TrayIcon::IsAvailable())
        setWindowFlag(Qt::Tool);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // A one-second tick. MainSetting starts it, PlaceSkin and the setup openers stop it, and each
    // tick goes to FCycle.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    // Replaceable launch hooks used by the help and mail-program items; each returns whether the
    // launch started.
    OpenUrl = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    StartProgram = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };

    for (widgets::TOrganicShapeLabel* label : {IPTime, IPDate, TextMsgCount, TextDNS})
        ConnectLabel(label);
    connect(ExitButton, &widgets::TOrganicShapeButton::Click, this, &TMainForm::ExitButtonClick);
    connect(MinimizeButton, &widgets::TOrganicShapeButton::Click, this, &TMainForm::MinimizeButtonClick);
    connect(Tracker, &widgets::TOrganicShapeTrackBar::StopChanged, this, &TMainForm::TrackerStopChanged);
    // Button sounds go to ClickSound, a player separate from the notifier's Sound, and the empty
    // callback ignores when playing ends. ClickSound is filled in MakeServices, which runs before
    // any click can arrive.
    for (widgets::TOrganicShapeButton* button : {ExitButton, MinimizeButton})
        connect(button, &widgets::TOrganicShapeButton::PlaySound, this,
                [this](const QString& file) { FServices.ClickSound->Play(file, [] {}); });

    MakeMenu();
    // The settings first: the services read some of them.
    FormCreate(appDir);
    MakeServices(std::move(services));
    MyTrayIcon->setObjectName(QStringLiteral("MyTrayIcon"));
    MyTrayIcon->SetIcons(TrayIcons());
    UpdateTrayHint();
    MyTrayIcon->SetMenu(PopupMenu1);
    connect(MyTrayIcon, &platform::TrayIcon::Activated, this, &TMainForm::ShowOver);
    MyTrayIcon->Show();
    // Mervo lives in the tray: closing its last visible window (this one hidden, or a Tool window that Qt doesn't
    // count) must not end it. It ends through "Exit", or with the session, and then EndMervo runs either way.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Both the session's end and the application's quit lead to EndMervo, and FEnded turns the
    // later call into a no-op.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TMainForm::EndMervo);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TMainForm::EndMervo);

    move(WindowLeft, WindowTop);
}

// The runner is reset first, before the other services it may report through go.
TMainForm::~TMainForm() {
    // The runner waits for a check still on the worker before the cycle it reports to goes.
    FServices.Runner.reset();
    if (MainForm == this)
        MainForm = nullptr;
}

// Keeps every service the caller passed and makes a default for each one missing. A checker is
// made only when no runner was given, and the runner then holds a reference to it, so both stay in
// FServices. The notifier and the check cycle come last because they take references to the
// services made before them.
void TMainForm::MakeServices(MainServices services) {
    FServices = std::move(services);
    if (!FServices.Probe)
        FServices.Probe = std::make_unique<InterfaceProbe>();
    if (!FServices.Runner) {
        if (!FServices.Checker)
            FServices.Checker = core::MakePop3MailboxChecker();
        FServices.Runner = MakeConcurrentCheckRunner(*FServices.Checker);
    }
    if (!FServices.RasDialer)
        FServices.RasDialer = std::make_unique<platform::NetworkManagerDialer>();
    FDialUp = new core::DialUp(*this, *FServices.RasDialer, this);
    connect(FDialUp, &core::DialUp::IPDateChanged, this, [this](const QString& text) { IPDate->setText(text); });
    connect(FDialUp, &core::DialUp::TextDNSChanged, this, [this](const QString& text) { TextDNS->setText(text); });
    if (!FServices.Sound)
        FServices.Sound = platform::MakeSoundEffectPlayer();
    if (!FServices.ClickSound)
        FServices.ClickSound = platform::MakeSoundEffectPlayer();
    // The default box is opened without blocking and deletes itself when closed, so the caller
    // goes on at once.
    if (!FServices.ShowProblem)
        FServices.ShowProblem = [this](const QString& text) {
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Mervo"), text, QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        };
    if (!FServices.Offer)
        FServices.Offer = [this](const QString& text, std::function<void()> onYes) {
            auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Mervo"), text,
                                        QMessageBox::Yes | QMessageBox::No, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            connect(box, &QMessageBox::accepted, this, std::move(onYes));
            box->open();
        };
    if (!FServices.Agent) {
        const QString chars = platform::DataFolder(AppDir, QStringLiteral("MsAgent/Chars"));
        FServices.Agent = platform::MakeCharacterAgent(chars);
    }
    if (!FServices.AutoStart) {
        FServices.AutoStart = std::make_unique<core::TZanSmartStart>(QCoreApplication::applicationName());
        core::ApplyStoredAutoStart(*FServices.AutoStart);
    }
    // The casts pick out which host interface each object receives.
    FNotifier = std::make_unique<core::Notifier>(*this, static_cast<core::NotifyHost&>(*this), *FServices.Sound,
                                                 *FServices.Agent);
    FCycle = std::make_unique<core::CheckCycle>(*this, static_cast<core::CycleHost&>(*this), *FServices.Probe,
                                                *FServices.Runner, *FDialUp);
}

// With a null handler the action is left unconnected; AddOpener uses that and connects its own
// slot.
QAction* TMainForm::AddItem(QMenu* menu, const char* name, const QString& caption, void (TMainForm::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    return action;
}

// The opener is looked up through the member pointer only when the item is triggered, so openers
// filled in after the menu is built still take effect.
QAction* TMainForm::AddOpener(QMenu* menu, const char* name, const QString& caption,
                              WindowOpener WindowOpeners::*opener) {
    QAction* action = AddItem(menu, name, caption, nullptr);
    connect(action, &QAction::triggered, this, [this, opener] { OpenWindow(Openers.*opener); });
    return action;
}

// Builds the tray menu in display order, each item and separator with its object name. The check
// state of the two checkable items is set by StayonTop1Click and ShowBlinking.
void TMainForm::MakeMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto separator = [](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QLatin1String(name));
    };

    ShowMervo1 = AddItem(PopupMenu1, "ShowMervo1", QStringLiteral("Show Mervo"), &TMainForm::ShowMervo1Click);
    HideMervo1 = AddItem(PopupMenu1, "HideMervo1", QStringLiteral("Hide Mervo"), &TMainForm::HideMervo1Click);
    StayonTop1 = AddItem(PopupMenu1, "StayonTop1", QStringLiteral("Stay on Top"), &TMainForm::StayonTop1Click);
    StayonTop1->setCheckable(true);
    StopblinkTrayIcon1 = AddItem(PopupMenu1, "StopblinkTrayIcon1", QStringLiteral("Blink Tray Icon"),
                                 &TMainForm::StopblinkTrayIcon1Click);
    StopblinkTrayIcon1->setCheckable(true);
    separator(PopupMenu1, "N7");
    ChangeSkin1 = AddOpener(PopupMenu1, "ChangeSkin1", QStringLiteral("Change Skin"), &WindowOpeners::ChangeSkin);
    ChangeColor1 =
        AddOpener(PopupMenu1, "ChangeColor1", QStringLiteral("Change Skin Hue Color"), &WindowOpeners::ChangeColor);
    separator(PopupMenu1, "N2");
    CheckmailNow1 =
        AddItem(PopupMenu1, "CheckmailNow1", QStringLiteral("Check mail now !"), &TMainForm::CheckmailNow1Click);
    Readmails1 = AddItem(PopupMenu1, "Readmails1", QStringLiteral("Read - Send mails "), &TMainForm::Readmails1Click);
    RunMailsprogram1 =
        AddItem(PopupMenu1, "RunMailsprogram1", QStringLiteral("Run Mails program"), &TMainForm::RunMailsprogram1Click);
    separator(PopupMenu1, "N4");

    QMenu* utilities = PopupMenu1->addMenu(QStringLiteral("Internet Utilities"));
    utilities->setObjectName(QStringLiteral("InternetUtilsMenu"));
    InternetUtils1 = utilities->menuAction();
    InternetUtils1->setObjectName(QStringLiteral("InternetUtils1"));
    ConnecttoInternetwithRAS2 =
        AddItem(utilities, "ConnecttoInternetwithRAS2", QStringLiteral("Connect to Internet with Dial-up connection"),
                &TMainForm::ConnecttoInternetwithRAS2Click);
    separator(utilities, "N8");
    ZanFTP1 = AddOpener(utilities, "ZanFTP1", QStringLiteral("ZanFTP"), &WindowOpeners::ZanFTP);
    ZanCQMessages1 =
        AddOpener(utilities, "ZanCQMessages1", QStringLiteral("ZanICQ Messages"), &WindowOpeners::ZanCQMessages);
    Chat1 = AddOpener(utilities, "Chat1", QStringLiteral("Chat"), &WindowOpeners::Chat);
    TraceRoute1 = AddOpener(utilities, "TraceRoute1", QStringLiteral("Trace Route"), &WindowOpeners::TraceRoute);
    SynchroniseClock2 = AddOpener(utilities, "SynchroniseClock2", QStringLiteral("Synchronise Clock"),
                                  &WindowOpeners::SynchroniseClock);
    Whoisquery1 = AddOpener(utilities, "Whoisquery1", QStringLiteral("Whois query"), &WindowOpeners::Whoisquery);

    separator(PopupMenu1, "N1");
    MainSetUp1 = AddItem(PopupMenu1, "MainSetUp1", QStringLiteral("Main setup"), &TMainForm::MainSetUp1Click);
    Accountssetup1 =
        AddItem(PopupMenu1, "Accountssetup1", QStringLiteral("Mail accounts setup"), &TMainForm::Accountssetup1Click);
    separator(PopupMenu1, "N3");
    YearCalendar1 = AddOpener(PopupMenu1, "YearCalendar1", QStringLiteral("Calendar"), &WindowOpeners::YearCalendar);
    separator(PopupMenu1, "N5");
    Help1 = AddItem(PopupMenu1, "Help1", QStringLiteral("Help"), &TMainForm::Help1Click);
    About1 = AddOpener(PopupMenu1, "About1", QStringLiteral("About"), &WindowOpeners::About);
    separator(PopupMenu1, "N6");
    Exit1 = AddItem(PopupMenu1, "Exit1", QStringLiteral("Exit"), &TMainForm::Exit1Click);
}

// Does nothing when no opener is set, or when it reports its window already open; IsOpen is
// optional.
void TMainForm::OpenWindow(const WindowOpener& opener) {
    if (!opener.Open || (opener.IsOpen && opener.IsOpen()))
        return;
    opener.Open();
}

void TMainForm::SetTransparencyPercent(int percent) {
    FTransparencyPercent = percent;
    SetTransparency(percent);
    update();
}

int TMainForm::TransparencyPercent() const {
    return FTransparencyPercent;
}

// True only when all four check-related items are enabled.
bool TMainForm::CheckItemsEnabled() const {
    return Readmails1->isEnabled() && CheckmailNow1->isEnabled() && MainSetUp1->isEnabled() &&
           Accountssetup1->isEnabled();
}

void TMainForm::SetCheckItemsEnabled(bool enabled) {
    for (QAction* item : {Readmails1, CheckmailNow1, MainSetUp1, Accountssetup1})
        item->setEnabled(enabled);
}

// Stops the tick (MainSetting restarts it), places the skin with the current local address and
// restores the count text the skin overwrote. It then logs each skin problem and shows all of them
// in one box.
void TMainForm::PlaceSkin() {
    Timer1->stop();
    const skin::AppliedSkin applied = skin::LoadAndPlaceSkin(FParts, *this, FServices.Probe->GetLocalAddress());
    MagicHints1->Wallpaper = QPixmap::fromImage(applied.Placed.HintWallPaper);
    // The skin writes the count label's first text itself; what a check or the account list says stays.
    if (AccountList.isEmpty())
        TextMsgCount->setText(QString::fromLatin1(core::NoAccountText));
    else if (!FCountText.isEmpty())
        TextMsgCount->setText(FCountText);
    UpdateTrayHint();
    if (!applied.Placed.Problems.isEmpty()) {
        for (const QString& problem : applied.Placed.Problems)
            qWarning("Skin \"%s\": %s", qUtf8Printable(SkinText.Text), qUtf8Printable(problem));
        FServices.ShowProblem(QStringLiteral("The skin \"%1\" could not be loaded as it is:\n\n").arg(SkinText.Text) +
                              applied.Placed.Problems.join(u'\n'));
    }
}

// Runs on every show, so showing the window again re-places the skin and makes a check due.
void TMainForm::MainSetting() {
    PlaceSkin();
    CheckSoon();
    SetTransparencyPercent(core::ShowingTransparencyPercent);
    Timer1->start();
}

// The accounts offer is queued only on the first show, and runs from the event loop after this
// event returns.
void TMainForm::showEvent(QShowEvent* event) {
    widgets::TOrganicShapeGlassForm::showEvent(event);
    MainSetting();
    if (!FShownOnce) {
        FShownOnce = true;
        // After the program's entry has given the openers.
        QTimer::singleShot(0, this, &TMainForm::OfferAccountsSetup);
    }
}

// Offered only when there are no accounts and the setting flag is unset. The flag is written
// before the window opens, so the offer is made once even if the window is then closed. With no
// opener the flag stays unset.
void TMainForm::OfferAccountsSetup() {
    core::Settings ini = Ini();
    if (!AccountList.isEmpty() || ini.Flag(core::keys::AccountsSetupOffered, core::Reader::MainWindow))
        return;
    const WindowOpener& opener = Openers.Accountssetup;
    if (!opener.Open)
        return;
    ini.SetFlag(core::keys::AccountsSetupOffered, true);
    Accountssetup1Click();
}

void TMainForm::Timer1Timer() {
    FCycle->Timer1Timer();
}

void TMainForm::ApplyMinimized() {
    // Adds the minimized state to the current state, keeping the other flags.
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TMainForm::ApplyHintStyle() {
    // HintType is cast to the hint enum as it stands.
    MagicHints1->HintType = static_cast<widgets::THintType>(HintType);
    MagicHints1->Color = core::ToQColor(HintColor);
    MagicHints1->Transparency = HintTrans;
}

void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Minimize to tray: only the tray icon remains. Without a tray the taskbar entry must stay.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && platform::TrayIcon::IsAvailable())
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
}

// ---- Notification ----

void TMainForm::Notify(std::int32_t total) {
    // The notifier handles the sound, the agent and the blinking for the given total.
    FNotifier->Notify(total);
}

void TMainForm::StopBlinkingForTime() {
    FNotifier->StopBlinking();
}

void TMainForm::EndAgentControl() {
    FNotifier->EndAgentControl();
}

void TMainForm::ShowBlinking(bool blinking) {
    // The item's check and text follow the blinking state; the icons are set again so that a
    // failure icon stays in the cycle.
    StopblinkTrayIcon1->setChecked(blinking);
    StopblinkTrayIcon1->setText(blinking ? QStringLiteral("Stop blink Tray Icon") : QStringLiteral("Blink Tray Icon"));
    MyTrayIcon->SetIcons(TrayIcons());
    MyTrayIcon->SetCycleIcons(blinking);
}

void TMainForm::PopUp() {
    // A minimized window has to be restored, not just shown; raise and activate then bring it to
    // the front.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

// ---- Menu ----

void TMainForm::ShowMervo1Click() {
    PopUp();
}

void TMainForm::ShowOver() {
    PopUp();
}

void TMainForm::HideMervo1Click() {
    MagicHints1->HideHint();
    // With no tray, hiding would leave no way back, so the window is minimized instead.
    if (platform::TrayIcon::IsAvailable())
        hide();
    else
        showMinimized();
}

void TMainForm::StayonTop1Click() {
    // Toggles from FKTop, the stored state, rather than from the item's check.
    const bool on = !FKTop;
    StayonTop1->setChecked(on);
    SetKTop(on);
}

void TMainForm::SetKTop(bool on) {
    FKTop = on;
    // Through the native window, so that the widget is not hidden and shown again (which would place the
    // skin anew and make a check due).
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, on);
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
}

void TMainForm::StopblinkTrayIcon1Click() {
    // Switches the notifier to the opposite of the current blinking state.
    if (Blinking)
        FNotifier->StopBlinking();
    else
        FNotifier->StartBlinking();
}

void TMainForm::CheckmailNow1Click() {
    // Only asks the check cycle for a check soon; the check runs later.
    CheckSoon();
}

void TMainForm::Readmails1Click() {
    const WindowOpener& opener = Openers.Readmails;
    if (!opener.Open || (opener.IsOpen && opener.IsOpen()))
        return;
    // The check-related items are disabled before the read window opens.
    SetCheckItemsEnabled(false);
    opener.Open();
}

void TMainForm::RunMailsprogram1Click() {
    // A URL is preferred over a program. When neither is given, or the launch fails, the command's
    // own problem is shown, or else a message naming the trimmed mail program setting.
    const platform::LaunchCommand command = platform::MailProgramCommand(CustomMail);
    bool started = false;
    if (!command.Url.isEmpty())
        started = OpenUrl(command.Url);
    else if (!command.Program.isEmpty())
        started = StartProgram(command.Program, command.Arguments);
    if (!started)
        FServices.ShowProblem(
            command.Problem.isEmpty()
                ? QStringLiteral("The mail program \"%1\" could not be started").arg(CustomMail.trimmed())
                : command.Problem);
}

void TMainForm::ConnecttoInternetwithRAS2Click() {
    // Without a chosen entry there is nothing to dial: silence would look like a dial that never answers.
    if (POPRasEntry.trimmed().isEmpty()) {
        FServices.Offer(QStringLiteral("No dial-up connection is chosen.\n\nChoose one in Main setup now?"),
                        [this] { MainSetUp1Click(); });
        return;
    }
    // With an entry chosen, the dial goes through DialUp's menu path.
    FDialUp->ConnectFromMenu();
}

void TMainForm::MainSetUp1Click() {
    const WindowOpener& opener = Openers.MainSetUp;
    if (!opener.Open || (opener.IsOpen && opener.IsOpen()))
        return;
    // The tick is stopped while the setup window opens; MainSetting starts it again.
    Timer1->stop();
    opener.Open();
}

void TMainForm::Accountssetup1Click() {
    const WindowOpener& opener = Openers.Accountssetup;
    if (!opener.Open || (opener.IsOpen && opener.IsOpen()))
        return;
    // Same as Main setup: no tick runs into the window as it opens.
    Timer1->stop();
    opener.Open();
}

void TMainForm::Help1Click() {
    const QString help = platform::DataFolder(AppDir, QStringLiteral("Help")) + QStringLiteral("index.html");
    // The file must exist before it is opened; a missing file and a failed open both get the same
    // message.
    if (!QFileInfo(help).isFile() || !OpenUrl(QUrl::fromLocalFile(help)))
        FServices.ShowProblem(QStringLiteral("The help page %1 could not be opened").arg(help));
}

void TMainForm::SetTextMsgCount(const QString& text) {
    // Kept so that PlaceSkin can restore it after the skin rewrites the label.
    FCountText = text;
    TextMsgCount->setText(text);
    UpdateTrayHint();
}

void TMainForm::SetCheckFailures(const QStringList& failures) {
    // The icon set changes only when the failure list goes from empty to not empty or back; the
    // blinking then resumes as the menu item shows it. The hint is updated on every call.
    const bool changed = failures.isEmpty() != FCheckFailures.isEmpty();
    FCheckFailures = failures;
    if (changed) {
        MyTrayIcon->SetIcons(TrayIcons());
        MyTrayIcon->SetCycleIcons(StopblinkTrayIcon1->isChecked());
    }
    UpdateTrayHint();
}

QList<QIcon> TMainForm::TrayIcons() const {
    if (FCheckFailures.isEmpty())
        return ImageList1;
    // The first icon is replaced by the failure icon: [m0, m1, m2] becomes [failed, m1, m2].
    QList<QIcon> icons = ImageList1;
    icons[0] = FailedIcon;
    return icons;
}

QString TMainForm::WindowHint() const {
    if (FCheckFailures.isEmpty())
        return FWindowHint;
    // The window hint separates lines with '\r', while the tray hint uses '\n'.
    QString hint = FWindowHint;
    hint += QStringLiteral("Not checked:\r");
    for (const QString& failure : FCheckFailures)
        hint += failure + u'\r';
    return hint;
}

QString TMainForm::TrayHint() const {
    // A count of "3 new" gives "Mervo: 3 new"; an empty label gives "Mervo".
    const QString count = TextMsgCount->text().trimmed();
    QString hint = count.isEmpty() ? QStringLiteral("Mervo") : QStringLiteral("Mervo: ") + count;
    if (!FCheckFailures.isEmpty())
        hint += QStringLiteral("\nNot checked:\n") + FCheckFailures.join(u'\n');
    return hint;
}

void TMainForm::UpdateTrayHint() {
    MyTrayIcon->SetHint(TrayHint());
}

void TMainForm::Exit1Click() {
    // Closing the window ends the program through closeEvent.
    close();
}

void TMainForm::ExitButtonClick() {
    close();
}

void TMainForm::MinimizeButtonClick() {
    MagicHints1->HideHint();
    // Minimizing then hides the window to the tray through changeEvent when a tray exists.
    showMinimized();
}

void TMainForm::TrackerStopChanged() {
    // The trackbar's stop is turned into a percentage and applied.
    SetTransparencyPercent(skin::TrackerStopChanged(*Tracker, *this));
}

// ---- Mouse on the window and the labels ----

void TMainForm::PopupAt(const QPoint& globalPos) {
    // Takes a global screen position.
    PopupMenu1->popup(globalPos);
}

void TMainForm::mouseReleaseEvent(QMouseEvent* event) {
    // A right-button release opens the menu where it happened; the base class still gets the
    // event.
    if (event->button() == Qt::RightButton)
        PopupAt(event->globalPosition().toPoint());
    widgets::TOrganicShapeGlassForm::mouseReleaseEvent(event);
}

void TMainForm::ConnectLabel(widgets::TOrganicShapeLabel* label) {
    // The label's MouseUp position goes straight to PopupAt, so it is taken as a global position.
    connect(label, &widgets::TOrganicShapeLabel::MouseUp, this, [this](Qt::MouseButton button, const QPoint& at) {
        if (button == Qt::RightButton)
            PopupAt(at);
    });
    // Pointing is enough, as the help page says; a click shows it again after it timed out.
    connect(label, &widgets::TOrganicShapeLabel::Click, this, [this, label] { ShowHintAt(label); });
    connect(label, &widgets::TOrganicShapeLabel::MouseEnter, this, [this, label] { ShowHintAt(label); });
    connect(label, &widgets::TOrganicShapeLabel::MouseLeave, MagicHints1, &widgets::TMagicHints::HideHint);
}

void TMainForm::ShowHintAt(widgets::TOrganicShapeLabel* label) {
    // A hint that is empty or only whitespace shows nothing; otherwise it is placed below the
    // label's horizontal centre.
    if (const QString hint = WindowHint(); !hint.trimmed().isEmpty())
        MagicHints1->ShowHint(hint, label->mapToGlobal(QPoint(label->width() / 2, label->height())));
}

// ---- Shutdown ----

void TMainForm::EndMervo() {
    // Close, quit and the session's end can each call this, and quit() itself emits aboutToQuit,
    // so only the first call does the work.
    if (FEnded)
        return;
    FEnded = true;
    Timer1->stop();
    // A check held by a slow or hostile server must not keep the program from ending.
    FServices.Runner->Cancel();
    // The dial-up side gets its shutdown before the blinking stops, the position is saved and the
    // tray icon is hidden.
    FDialUp->AtShutdown();
    if (StopblinkTrayIcon1->isChecked())
        FNotifier->StopBlinking();
    MagicHints1->HideHint();
    SaveOnExit(y(), x());
    MyTrayIcon->Icon().hide();
    QCoreApplication::quit();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Any close of this window ends the program.
    EndMervo();
    QWidget::closeEvent(event);
}

} // namespace mainwindow
