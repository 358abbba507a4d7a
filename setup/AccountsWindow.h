// SPDX-License-Identifier: GPL-3.0-or-later
// The accounts window: lists the mail accounts of the settings file and adds, modifies and deletes them.
#pragma once

#include "core/AccountList.h"
#include "core/MainState.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

namespace setup {

class CertificatePanel;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    enum class TMode { Browsing, Adding, Modifying };

    // The main window's tick stands still while the window is open and runs again when it closes. The
    // window deletes itself when closed and is reachable meanwhile through Form3.
    TForm3(core::MainState& mainState, QTimer* timer1, QWidget* parent = nullptr);
    ~TForm3() override;

    // Messages and questions go through here so that a caller can answer them otherwise; by default a
    // message box.
    std::function<void(QWidget*, const QString&)> ShowMessage;
    std::function<bool(QWidget*, const QString&)> Confirm;

    QListWidget* ListBox1;
    QLineEdit* IPServerName;
    QLineEdit* IPServerPOP;
    QLineEdit* IPServerSMTP;
    QLineEdit* IPUserName;
    QLineEdit* IPUserPass;
    QLineEdit* IPTrueName;
    QLineEdit* IPeMail;
    QLineEdit* IPServerPort;
    QLineEdit* IPServerTimeOut;
    QCheckBox* CheckThisOne;
    QPushButton* Button2;
    QPushButton* Modify1;
    QPushButton* Button1;
    QLabel* MyGradCap;
    // The certificates trusted for the shown account.
    CertificatePanel* Certificates;

    TMode Mode() const { return FMode; }
    bool Changed() const { return FChanged; }
    int Selected() const { return FSelected; }
    const QStringList& Records() const { return FList.Records(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void SetMyParams(int row);
    void Button2Click();
    void ModifyIt();
    void Button1Click();

private:
    struct TSavedEdits {
        std::array<QString, 9> texts;
        bool checked = false;
    };

    void StartHere();
    void FormShow();
    void CloseAcct();
    void FillAcct();
    void TakeField(int index);
    void NewStart(int index);
    void Reload(int index);

    std::array<QLineEdit*, 9> Edits() const;
    void SaveEdits();
    void RestoreEdits();
    void SetEditing(bool editing);
    void BackToBrowsing();
    core::AccountFields Collect() const;
    // Refused fields: back to browsing, or, for a "|", left for the user to mend.
    bool Refused(core::AccountRefusal refusal, bool adding);
    void AcceptAdding();
    void AcceptModifying();
    void DeleteSelected();
    // Saves `list` and takes it as the window's; false (reported) when the file could not be written.
    bool SaveList(const core::AccountList& list);
    void Accepted(int index);

    core::MainState& FState;
    QTimer* FTimer1;
    core::AccountList FList;
    int FSelected = -1;
    TMode FMode = TMode::Browsing;
    bool FChanged = false;
    TSavedEdits FSaved;
};

// The open accounts window, or nothing.
extern TForm3* Form3;

} // namespace setup
