// SPDX-License-Identifier: GPL-3.0-or-later
// The main setup window: the options of the settings file on five pages, "Install link" and start with the session.
#pragma once

#include "core/MainState.h"
#include "core/SetupOptions.h"
#include "core/ZanSmartStart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace platform {
class Dialer;
}

namespace setup {

class TForm2 : public QWidget {
    Q_OBJECT
public:
    // Opened with the main window's tick stopped; "Accept" and "Cancel" start it again and close the
    // window, which deletes itself. `autoStart` and `dialer` may be absent (no check box effect, no entries).
    TForm2(core::MainState& mainState, QTimer* timer1, core::TZanSmartStart* autoStart, platform::Dialer* dialer,
           QWidget* parent = nullptr);
    ~TForm2() override;

    // Dialogs and messages go through these, so that a caller can answer them; by default the desktop's.
    std::function<void(QWidget*, const QString&)> ShowMessage;
    std::function<void(QWidget*)> ShowAgentInfo;
    std::function<QColor(QWidget*, const QColor&)> ChooseColour; // invalid colour: cancelled
    std::function<QString(QWidget*)> ChooseFile;                 // empty: cancelled

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QWidget* TabSheet4;
    QWidget* TabSheet5;
    // "General setting"
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox9;
    QCheckBox* CheckBox10;
    // "Global": the autostart entry for every user of the machine; only where that may be written.
    QCheckBox* CheckBox11;
    QComboBox* Folder;
    QPushButton* Button7;
    QRadioButton* RadioButton3;
    QRadioButton* RadioButton4;
    QLineEdit* Edit8;
    QPushButton* Button3;
    QLabel* Label16;
    QFrame* Shape1;
    QFrame* Shape2;
    QPushButton* Button4;
    QLabel* ColorName;
    // "Mails notification"
    QLineEdit* Edit2;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox6;
    QLineEdit* Edit3;
    QCheckBox* CheckBox3;
    QComboBox* ComboBox2;
    QCheckBox* CheckBox8;
    QComboBox* ComboBox3;
    QRadioButton* RadioButton5;
    QRadioButton* RadioButton6;
    // [IPPop] "AllowPlainLogin"
    QCheckBox* CheckBox12;
    // "RAS connection"
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QComboBox* ComboBox1;
    QLineEdit* Edit1;
    // "ZanICQ"
    QLineEdit* Edit4;
    QLineEdit* Edit7;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    // "Other settings"
    QCheckBox* CheckBox7;
    QRadioButton* RadioButton7;
    QRadioButton* RadioButton8;
    QRadioButton* RadioButton9;
    QRadioButton* RadioButton10;
    QFrame* Shape3;
    QPushButton* Button5;
    QSlider* TrackBar1;
    QLabel* Label24;
    QPushButton* Button6;
    QPushButton* Button1;
    QPushButton* Button2;

    core::TColor Shape1Colour() const { return FShape1; }
    core::TColor Shape2Colour() const { return FShape2; }
    core::TColor Shape3Colour() const { return FShape3; }

signals:
    // The dial-up entries have come from the dialer and are in ComboBox1.
    void EntriesListed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Button1Click();
    void Button2Click();
    void CheckBox8Click(bool checked);
    void CheckBox3Click(bool checked);
    void CheckBox10Click(bool checked);
    void CheckBox11Click(bool checked);
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void TrackBar1Change(int position);

private:
    void BuildGeneralPage();
    void BuildNotificationPage();
    void BuildRasPage();
    void BuildIcqPage();
    void BuildOtherPage();

    void StartIn();
    void ShowGlobal();
    // Asks the dialer for its entries off the GUI thread; the stored entry is offered meanwhile.
    void FillEntries();
    void ShowEntries(const QStringList& entries);
    core::SetupOptions Collect() const;
    void FillWithDir();
    // Adds the entries of `folder` that match `mask` to `list`; false when the folder can't be read.
    bool ListDir(const QString& folder, QComboBox* list, bool withExtension, const QString& mask);
    void SetAgentChoicesEnabled(bool enabled);
    void ShowPalette(const QString& scheme, core::TColor low, core::TColor high);
    static void Paint(QFrame* shape, core::TColor colour);
    void End();

    core::MainState& FState;
    QTimer* FTimer1;
    core::TZanSmartStart* FAutoStart;
    platform::Dialer* FDialer;
    bool FStarted = false;
    bool FEnded = false;
    bool FListsFilled = false;
    QString FWaveToPlay;
    QString FAgentCharacter;
    QString FRasEntry;
    core::TColor FShape1 = 0;
    core::TColor FShape2 = 0;
    core::TColor FShape3 = 0;
};

// The open main setup window, or nothing.
extern TForm2* Form2;

} // namespace setup
