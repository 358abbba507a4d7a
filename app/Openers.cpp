// SPDX-License-Identifier: GPL-3.0-or-later
// The windows the main window opens from its menu.
#include "Openers.h"

#include "appearance/AboutWindow.h"
#include "appearance/CalendarWindow.h"
#include "appearance/SkinChooserWindow.h"
#include "appearance/SkinHueWindow.h"
#include "appearance/SkinInfoWindow.h"
#include "mailwindows/ReadMailsWindow.h"
#include "setup/AccountsWindow.h"
#include "setup/MainSetupWindow.h"
#include "utilities/ChatWindow.h"
#include "utilities/ClockSyncWindow.h"
#include "utilities/FtpClientWindow.h"
#include "utilities/IcqWindow.h"
#include "utilities/TraceRouteWindow.h"
#include "utilities/WhoisWindow.h"

#include <QPointer>

namespace app {

void GiveOpeners(mainwindow::TMainForm& mainForm) {
    mainForm.Openers.Readmails = ReadMailsOpener(mainForm);
    mainForm.Openers.MainSetUp = MainSetupOpener(mainForm);
    mainForm.Openers.Accountssetup = AccountsSetupOpener(mainForm);
    mainForm.Openers.YearCalendar = YearCalendarOpener(mainForm);
    mainForm.Openers.Chat = ChatOpener(mainForm);
    mainForm.Openers.TraceRoute = TraceRouteOpener(mainForm);
    mainForm.Openers.SynchroniseClock = ClockSyncOpener(mainForm);
    mainForm.Openers.Whoisquery = WhoisOpener(mainForm);
    mainForm.Openers.ZanCQMessages = IcqOpener(mainForm);
    mainForm.Openers.ZanFTP = ZanFTPOpener(mainForm);
    mainForm.Openers.ChangeColor = ChangeColorOpener(mainForm);
    mainForm.Openers.ChangeSkin = ChangeSkinOpener(mainForm);
    mainForm.Openers.About = AboutOpener(mainForm);
}

mainwindow::WindowOpener ReadMailsOpener(mainwindow::TMainForm& mainForm) {
    mainwindow::WindowOpener opener;
    opener.IsOpen = [] {
        return mailwindows::Form4 != nullptr;
    };
    opener.Open = [&mainForm] {
        QPointer<mainwindow::TMainForm> main(&mainForm);
        auto* form = new mailwindows::TForm4(mainForm, [main] {
            if (!main)
                return;
            for (QAction* item : {main->Readmails1, main->CheckmailNow1, main->MainSetUp1, main->Accountssetup1})
                item->setEnabled(true);
        });
        form->show();
        form->raise();
        form->activateWindow();
    };
    return opener;
}

mainwindow::WindowOpener MainSetupOpener(mainwindow::TMainForm& mainForm) {
    return {
        [] { return setup::Form2 != nullptr; },
        [&mainForm] {
            (new setup::TForm2(mainForm, mainForm.Timer1, &mainForm.MervoAutoStart(), mainForm.RasDialer()))->show();
        }};
}

mainwindow::WindowOpener AccountsSetupOpener(mainwindow::TMainForm& mainForm) {
    return {[] { return setup::Form3 != nullptr; },
            [&mainForm] {
                (new setup::TForm3(mainForm, mainForm.Timer1))->show();
            }};
}

// The calendar is a window of its own over the main window, so it goes when the program does.
mainwindow::WindowOpener YearCalendarOpener(mainwindow::TMainForm& mainForm) {
    return {[] { return appearance::Form9 != nullptr; },
            [&mainForm] {
                auto* form = new appearance::TForm9(&mainForm);
                form->show();
                form->raise();
                form->activateWindow();
            }};
}

namespace {
void ShowInFront(QWidget* form) {
    form->show();
    form->raise();
    form->activateWindow();
}
} // namespace

// The utilities are windows of their own over the main window, so that they go when the program does.
mainwindow::WindowOpener ClockSyncOpener(mainwindow::TMainForm& mainForm) {
    return {[] { return utilities::Form6 != nullptr; },
            [&mainForm] {
                ShowInFront(new utilities::TForm6(mainForm, nullptr, &mainForm));
            }};
}

mainwindow::WindowOpener ChatOpener(mainwindow::TMainForm& mainForm) {
    return {[] { return utilities::Form11 != nullptr; },
            [&mainForm] {
                ShowInFront(new utilities::TForm11(mainForm, &mainForm));
            }};
}

mainwindow::WindowOpener TraceRouteOpener(mainwindow::TMainForm& mainForm) {
    return {[] { return utilities::Form23 != nullptr; },
            [&mainForm] {
                ShowInFront(new utilities::TForm23(mainForm, &mainForm));
            }};
}

mainwindow::WindowOpener WhoisOpener(mainwindow::TMainForm& mainForm) {
    return {[] { return utilities::Form24 != nullptr; },
            [&mainForm] {
                ShowInFront(new utilities::TForm24(mainForm, &mainForm));
            }};
}

mainwindow::WindowOpener ZanFTPOpener(mainwindow::TMainForm& mainForm) {
    return {[] { return utilities::Form19 != nullptr; },
            [&mainForm] {
                ShowInFront(new utilities::TForm19(mainForm, &mainForm));
            }};
}

mainwindow::WindowOpener IcqOpener(mainwindow::TMainForm& mainForm) {
    return {[] { return utilities::Form15 != nullptr; },
            [&mainForm] {
                ShowInFront(new utilities::TForm15(mainForm, &mainForm));
            }};
}

// The skin is found as the main window found it when it put it on, so that a name that fell back to
// another skin stores its colours in the skin actually shown; and it is found again when the colours are
// stored, since the chooser may have put another skin on meanwhile.
mainwindow::WindowOpener ChangeColorOpener(mainwindow::TMainForm& mainForm) {
    return {[] { return appearance::Form7 != nullptr; },
            [&mainForm] {
                auto inForce = [&mainForm] {
                    return skin::OpenSkin(skin::SkinLayers(mainForm.AppDir), mainForm.SkinText.Text).Folder;
                };
                ShowInFront(new appearance::TForm7(mainForm, mainForm.Timer1, mainForm, inForce, &mainForm));
            }};
}

// The chooser is a dialog over the main window, so it goes when the program does and never outlives the
// state and timer it was given. A hue window open meanwhile shows the colours of the skin put on.
mainwindow::WindowOpener ChangeSkinOpener(mainwindow::TMainForm& mainForm) {
    return {[] { return appearance::Form22 != nullptr; },
            [&mainForm] {
                ShowInFront(new appearance::TForm22(
                    mainForm, mainForm.Timer1,
                    [&mainForm] {
                        mainForm.PlaceSkin();
                        if (appearance::Form7)
                            appearance::Form7->SkinPlaced();
                    },
                    &mainForm));
            }};
}

// "Skin Infos" shows the skin information modally over the About window, which pauses its news meanwhile.
mainwindow::WindowOpener AboutOpener(mainwindow::TMainForm& mainForm) {
    return {[] { return appearance::Form10 != nullptr; },
            [&mainForm] {
                auto* about = new appearance::TForm10(mainForm, &mainForm);
                about->ShowSkinInfos = [&mainForm](QWidget* owner) {
                    appearance::TForm14 infos(mainForm, owner);
                    infos.exec();
                };
                ShowInFront(about);
            }};
}

} // namespace app
