// The main setup window's options: read when it opens, checked and written on "Accept", and its two file lists.
#include "MainSetupWindow.h"

#include "platform/AppPaths.h"
#include "platform/Dialer.h"

#include <QCoreApplication>
#include <QDir>

namespace core {

namespace {

constexpr Reader kReader = Reader::SetupWindow;

// The conversion every number of the window goes through; the text of the error is the user's.
std::int32_t toInteger(const QString& text) {
    // Goes through ParseIniInteger, so " 12 " gives 12 and "$10" gives 16. Text that is not a
    // whole 32-bit number throws EConvertError, whose message is shown as it stands.
    std::int32_t value = 0;
    if (!ParseIniInteger(text.trimmed(), value))
        throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
    return value;
}

// Chooses the last item equal to wanted without regard to case, else the first item; a blank
// wanted always gives the first.
void selectLastMatch(QComboBox* list, const QString& wanted) {
    if (list->count() == 0)
        return;
    int found = 0;
    for (int i = 0; i < list->count(); ++i) {
        if (!wanted.trimmed().isEmpty() && list->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0)
            found = i;
    }
    list->setCurrentIndex(found);
}

QString fromView(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

void TForm2::StartIn() {
    Folder->setCurrentIndex(0);
    // Without an autostart helper the box keeps its state and is disabled.
    if (FAutoStart)
        CheckBox10->setChecked(FAutoStart->autostart());
    CheckBox10->setEnabled(FAutoStart != nullptr);

    const Settings ini = FState.Ini();
    CheckBox5->setChecked(ini.Flag(keys::StartMinimized, kReader));
    CheckBox9->setChecked(ini.Flag(keys::SecDisplay, kReader));
    (ini.Integer(keys::TextFormat, kReader) == 1 ? RadioButton3 : RadioButton4)->setChecked(true);
    Edit8->setText(ini.Text(keys::CustomMail, kReader));
    ShowPalette(ini.Text(keys::Scheme, kReader), ini.Colour(keys::SchemeColor1, kReader),
                ini.Colour(keys::SchemeColor2, kReader));

    Edit2->setText(ini.Text(keys::PopTimer, kReader));
    (ini.Integer(keys::OnlyMsgCount, kReader) == 1 ? RadioButton1 : RadioButton2)->setChecked(true);
    CheckBox4->setChecked(ini.Flag(keys::PopupMervo, kReader));
    CheckBox6->setChecked(ini.Flag(keys::BlinkIcon, kReader));
    Edit3->setText(ini.Text(keys::BlinkTime, kReader));
    CheckBox3->setChecked(ini.Flag(keys::PlayWave, kReader));
    ComboBox2->setEnabled(CheckBox3->isChecked());
    FWaveToPlay = ini.Text(keys::WaveToPlay, kReader);
    FAgentCharacter = ini.Text(keys::AgentCharacter, kReader);
    FRasEntry = ini.Text(keys::POPRasEntry, kReader);
    CheckBox8->setChecked(ini.Flag(keys::UseMSAgent, kReader));
    (ini.Integer(keys::AgentOnlyText, kReader) == 1 ? RadioButton5 : RadioButton6)->setChecked(true);

    CheckBox1->setChecked(ini.Flag(keys::POPRas, kReader));
    CheckBox2->setChecked(ini.Flag(keys::POPRasDis, kReader));
    Edit1->setText(ini.Text(keys::POPRasRetry, kReader));

    Edit4->setText(ini.Text(keys::CQUIN, kReader));
    QString password = ini.Text(keys::CQPassword, kReader);
    // A blank stored password falls back to this reader's default before it is deciphered.
    if (password.trimmed().isEmpty())
        password = keys::CQPassword.DefaultFor(kReader);
    try {
        Edit7->setText(CryptMe(QStringLiteral("D"), password));
    } catch (const EConvertError&) {
        Edit7->clear();
    }
    Edit5->setText(ini.Text(keys::CQServer, kReader));
    Edit6->setText(ini.Text(keys::CQServerPort, kReader));

    CheckBox7->setChecked(ini.Flag(keys::DesktopScheme, kReader));
    const std::array<QRadioButton*, 4> hints{RadioButton7, RadioButton8, RadioButton9, RadioButton10};
    const std::int32_t hintsType = ini.Integer(keys::HintsType, kReader);
    // A stored type outside 1 to 4 leaves the four buttons as they were.
    if (hintsType >= 1 && hintsType <= 4)
        hints[std::size_t(hintsType - 1)]->setChecked(true);
    FShape3 = ini.Colour(keys::HintColor, kReader);
    Paint(Shape3, FShape3);
    TrackBar1->setValue(ini.Integer(keys::HintTrans, kReader));
    // Called directly, so the track bar's handler runs for the stored value when the window opens.
    TrackBar1Change(TrackBar1->value());

    SetAgentChoicesEnabled(CheckBox8->isChecked());
    ComboBox1->clear();
    if (FDialer)
        ComboBox1->addItems(FDialer->PhonebookEntries());
    // findText gives -1 when the stored entry is not in the phonebook, and the first entry is then
    // chosen. With no dialer the list stays empty and nothing is chosen.
    ComboBox1->setCurrentIndex(ComboBox1->findText(FRasEntry));
    if (ComboBox1->currentIndex() < 0 && ComboBox1->count() > 0)
        ComboBox1->setCurrentIndex(0);
    PageControl1->setCurrentIndex(0);
    // Filled now rather than when the pages first take the focus, so that an early "Accept" keeps the
    // stored sound and character.
    FillWithDir();
}

void TForm2::FillWithDir() {
    // Runs once; later calls return here, so the lists are not filled twice.
    if (FListsFilled)
        return;
    FListsFilled = true;
    const QString warning = QStringLiteral("Error occurred by trying to change directory");
    if (!ListDir(platform::DataFolder(FState.AppDir, QStringLiteral("Sounds")), ComboBox2, true,
                 QStringLiteral("*.wav")))
        ShowMessage(this, warning);
    // The stored choices are selected even after a failed listing, from whatever the list holds.
    selectLastMatch(ComboBox2, FWaveToPlay);
    if (!ListDir(platform::DataFolder(FState.AppDir, QStringLiteral("MsAgent/Chars")), ComboBox3, false,
                 QStringLiteral("*.acs"))) {
        // Without a readable characters folder the agent is switched off in the window, so Accept
        // stores it as off.
        CheckBox8->setChecked(false);
        SetAgentChoicesEnabled(false);
        ShowMessage(this, warning);
    }
    selectLastMatch(ComboBox3, FAgentCharacter);
}

bool TForm2::ListDir(const QString& folder, QComboBox* list, bool withExtension, const QString& mask) {
    const QDir dir(folder);
    // Only a missing or unreadable top folder makes the result false; the results of the nested
    // calls below are not checked.
    if (!dir.exists() || !dir.isReadable())
        return false;
    // Folders whose names match are listed and walked too; a symbolic link is listed but never walked,
    // so a link back to a parent can't make the walk endless.
    const QFileInfoList entries =
        dir.entryInfoList({mask}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Without the extension only the part before the last dot stays, so "Bird.acs" lists as
        // "Bird". A folder's entries follow the folder itself, so the list comes in name order,
        // depth first.
        list->addItem(withExtension ? entry.fileName() : entry.completeBaseName());
        if (entry.isDir() && !entry.isSymLink())
            ListDir(entry.filePath(), list, withExtension, mask);
    }
    return true;
}

void TForm2::Button1Click() {
    // Every number is checked before the first key is written, so that a refused "Accept" leaves the
    // settings file as it was.
    const QString interval = IsNumericText(Edit2->text()) ? Edit2->text() : QStringLiteral("5");
    std::int32_t popTimer = 0;
    std::int32_t retries = 0;
    std::int32_t blinkTime = 0;
    try {
        popTimer = toInteger(interval);
        retries = toInteger(Edit1->text());
        blinkTime = toInteger(Edit3->text());
    } catch (const EConvertError& error) {
        ShowMessage(this, QString::fromStdString(error.what()));
        return;
    }

    Settings ini = FState.Ini();
    // saved collects every write's result. Writing goes on after a failure, so each key is tried
    // and one message reports the failure at the end.
    bool saved = true;
    const std::array<QRadioButton*, 4> hints{RadioButton7, RadioButton8, RadioButton9, RadioButton10};
    // Only the checked button's number is written; with none checked, HintsType keeps its stored
    // value.
    for (std::size_t i = 0; i < hints.size(); ++i) {
        if (hints[i]->isChecked())
            saved &= ini.SetInteger(keys::HintsType, std::int32_t(i + 1));
    }
    saved &= ini.SetColour(keys::HintColor, FShape3);
    saved &= ini.SetInteger(keys::HintTrans, TrackBar1->value());

    saved &= ini.SetText(keys::Scheme, ColorName->text());
    saved &= ini.SetColour(keys::SchemeColor1, FShape1);
    saved &= ini.SetColour(keys::SchemeColor2, FShape2);

    saved &= ini.SetFlag(keys::StartMinimized, CheckBox5->isChecked());
    saved &= ini.SetFlag(keys::SecDisplay, CheckBox9->isChecked());
    saved &= ini.SetText(keys::CustomMail, Edit8->text());
    saved &= ini.SetFlag(keys::DesktopScheme, CheckBox7->isChecked());
    saved &= ini.SetFlag(keys::UseMSAgent, CheckBox8->isChecked());

    saved &= ini.SetInteger(keys::TextFormat, RadioButton4->isChecked() ? 0 : 1);
    saved &= ini.SetInteger(keys::OnlyMsgCount, RadioButton2->isChecked() ? 0 : 1);

    Edit2->setText(interval);
    // An interval of 0 is stored as 1, as is a retry count of 0 below; a blink time of 1 or less
    // is stored as 2.
    saved &= ini.SetInteger(keys::PopTimer, popTimer == 0 ? 1 : popTimer);

    saved &= ini.SetFlag(keys::PopupMervo, CheckBox4->isChecked());
    saved &= ini.SetFlag(keys::PlayWave, CheckBox3->isChecked());
    saved &= ini.SetText(keys::WaveToPlay, ComboBox2->currentText());
    saved &= ini.SetText(keys::AgentCharacter, ComboBox3->currentText());
    saved &= ini.SetInteger(keys::AgentOnlyText, RadioButton6->isChecked() ? 0 : 1);

    saved &= ini.SetInteger(keys::POPRasRetry, retries == 0 ? 1 : retries);
    saved &= ini.SetFlag(keys::POPRas, CheckBox1->isChecked());
    saved &= ini.SetFlag(keys::POPRasDis, CheckBox2->isChecked());
    saved &= ini.SetText(keys::POPRasEntry, ComboBox1->currentText());

    saved &= ini.SetFlag(keys::BlinkIcon, CheckBox6->isChecked());
    saved &= ini.SetInteger(keys::BlinkTime, blinkTime > 1 ? blinkTime : 2);

    // Fields replaced by a default are set in the window first, so it shows what was stored: a UIN
    // that is not numeric becomes "0", and a port that is not numeric becomes "4000".
    if (!IsNumericText(Edit4->text()))
        Edit4->setText(QStringLiteral("0"));
    saved &= ini.SetText(keys::CQUIN, Edit4->text().trimmed());
    // A blank password is replaced by BlankIcqPassword before being enciphered with IcqSeed.
    if (Edit7->text().trimmed().isEmpty())
        Edit7->setText(fromView(BlankIcqPassword));
    saved &= ini.SetText(keys::CQPassword, CryptMe(QStringLiteral("E"), Edit7->text(), IcqSeed));
    if (!IsNumericText(Edit6->text()))
        Edit6->setText(QStringLiteral("4000"));
    saved &= ini.SetText(keys::CQServer, Edit5->text());
    saved &= ini.SetText(keys::CQServerPort, Edit6->text());

    // A failed save returns before the lists are cleared, before CheckPara is set and before End
    // is called.
    if (!saved) {
        ShowMessage(this, QStringLiteral("The settings file ") + ini.Ini().FileName() +
                              QStringLiteral(" could not be written."));
        return;
    }
    ComboBox1->clear();
    ComboBox2->clear();
    ComboBox3->clear();
    // CheckPara is set only after every key was saved.
    FState.CheckPara = true;
    End();
}

} // namespace core
