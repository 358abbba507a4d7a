// How the main window's "Read - Send mails " item opens the read-mails window.
#include "ReadMailsOpener.h"

#include "ReadMailsWindow.h"

namespace mailwindows {

// Gives the main window two callbacks: one tells whether a read-mails window is open, the other
// opens a new one.
core::WindowOpener ReadMailsOpener(core::TMainForm& mainForm, const QString& caFile) {
    core::WindowOpener opener;
    // A window counts as open while the global Form4 is set. The constructor sets it, and ComeBack
    // and the destructor clear it.
    opener.IsOpen = [] {
        return Form4 != nullptr;
    };
    opener.Open = [&mainForm, caFile] {
        QPointer<core::TMainForm> main(&mainForm);
        // The restore callback may run after the main form is gone. The guarded pointer is null
        // then, and nothing is touched.
        auto* form = new TForm4(mainForm, [main] {
            if (!main)
                return;
            for (QAction* item : {main->Readmails1, main->CheckmailNow1, main->MainSetUp1, main->Accountssetup1})
                item->setEnabled(true);
        });
        form->CaFile = caFile;
        form->show();
        form->raise();
        form->activateWindow();
    };
    return opener;
}

} // namespace mailwindows
