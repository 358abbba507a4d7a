// The accounts window: lists the mail accounts of the settings file and adds, modifies and deletes them.
#pragma once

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

// The word enciphered in place of a blank account password.
inline constexpr std::string_view BlankAccountPassword = "password";

class TForm3 : public QWidget {
    Q_OBJECT
public:
    enum class TMode { Browsing, Adding, Modifying };

    // The main window's tick stands still while the window is open and runs again when it closes. The
    // window deletes itself when closed and is reachable meanwhile through Form3.
    TForm3(core::MainState& mainState, QTimer* timer1, QWidget* parent = nullptr);
    ~TForm3() override;

    // Messages go through here so that a caller can show them otherwise; by default a message box.
    std::function<void(QWidget*, const QString&)> ShowMessage;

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

    TMode Mode() const { return FMode; }
    bool Changed() const { return FChanged; }
    int Selected() const { return FSelected; }
    const QStringList& Records() const { return FRecords; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void SetMyParams(QListWidgetItem* item);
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
    void TakeField(const QString& record);
    static QString GrabName(const QString& record);
    void NewStart(int index);
    void Reload(int index);

    std::array<QLineEdit*, 9> Edits() const;
    void SaveEdits();
    void RestoreEdits();
    void SetEditing(bool editing);
    void BackToBrowsing();
    // Builds the record from the edits; throws core::EConvertError for a port or time-out that is no number.
    QString BuildRecord() const;
    QString FieldWithSeparator() const;
    void AcceptAdding();
    void AcceptModifying();
    void DeleteSelected();
    void WriteRecords(const QStringList& records);

    core::MainState& FState;
    QTimer* FTimer1;
    QStringList FRecords;
    int FSelected = -1;
    TMode FMode = TMode::Browsing;
    bool FChanged = false;
    TSavedEdits FSaved;
};

// The open accounts window, or nothing.
extern TForm3* Form3;

} // namespace setup
