// The main setup window's options: read when it opens, checked and written on "Accept", and its two file lists.
#include "MainSetupWindow.h"

#include "platform/AppPaths.h"
#include "platform/Dialer.h"

#include <QCoreApplication>
#include <QDir>

namespace setup {

namespace {

constexpr core::Reader kReader = core::Reader::SetupWindow;

// The conversion every number of the window goes through; the text of the error is the user's.
std::int32_t toInteger(const QString& text) {
    std::int32_t value = 0;
    if (!core::ParseIniInteger(text.trimmed(), value))
        throw core::EConvertError("'" + text.toStdString() + "' is not a valid integer value");
    return value;
}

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
    if (FAutoStart)
        CheckBox10->setChecked(FAutoStart->autostart());
    CheckBox10->setEnabled(FAutoStart != nullptr);

    const core::Settings ini = FState.Ini();
    CheckBox5->setChecked(ini.Flag(core::keys::StartMinimized, kReader));
    CheckBox9->setChecked(ini.Flag(core::keys::SecDisplay, kReader));
    (ini.Integer(core::keys::TextFormat, kReader) == 1 ? RadioButton3 : RadioButton4)->setChecked(true);
    Edit8->setText(ini.Text(core::keys::CustomMail, kReader));
    ShowPalette(ini.Text(core::keys::Scheme, kReader), ini.Colour(core::keys::SchemeColor1, kReader),
                ini.Colour(core::keys::SchemeColor2, kReader));

    Edit2->setText(ini.Text(core::keys::PopTimer, kReader));
    (ini.Integer(core::keys::OnlyMsgCount, kReader) == 1 ? RadioButton1 : RadioButton2)->setChecked(true);
    CheckBox4->setChecked(ini.Flag(core::keys::PopupMervo, kReader));
    CheckBox6->setChecked(ini.Flag(core::keys::BlinkIcon, kReader));
    Edit3->setText(ini.Text(core::keys::BlinkTime, kReader));
    CheckBox3->setChecked(ini.Flag(core::keys::PlayWave, kReader));
    ComboBox2->setEnabled(CheckBox3->isChecked());
    FWaveToPlay = ini.Text(core::keys::WaveToPlay, kReader);
    FAgentCharacter = ini.Text(core::keys::AgentCharacter, kReader);
    FRasEntry = ini.Text(core::keys::POPRasEntry, kReader);
    CheckBox8->setChecked(ini.Flag(core::keys::UseMSAgent, kReader));
    (ini.Integer(core::keys::AgentOnlyText, kReader) == 1 ? RadioButton5 : RadioButton6)->setChecked(true);

    CheckBox1->setChecked(ini.Flag(core::keys::POPRas, kReader));
    CheckBox2->setChecked(ini.Flag(core::keys::POPRasDis, kReader));
    Edit1->setText(ini.Text(core::keys::POPRasRetry, kReader));

    Edit4->setText(ini.Text(core::keys::CQUIN, kReader));
    QString password = ini.Text(core::keys::CQPassword, kReader);
    if (password.trimmed().isEmpty())
        password = core::keys::CQPassword.DefaultFor(kReader);
    try {
        Edit7->setText(core::CryptMe(QStringLiteral("D"), password));
    } catch (const core::EConvertError&) {
        Edit7->clear();
    }
    Edit5->setText(ini.Text(core::keys::CQServer, kReader));
    Edit6->setText(ini.Text(core::keys::CQServerPort, kReader));

    CheckBox7->setChecked(ini.Flag(core::keys::DesktopScheme, kReader));
    const std::array<QRadioButton*, 4> hints{RadioButton7, RadioButton8, RadioButton9, RadioButton10};
    const std::int32_t hintsType = ini.Integer(core::keys::HintsType, kReader);
    if (hintsType >= 1 && hintsType <= 4)
        hints[std::size_t(hintsType - 1)]->setChecked(true);
    FShape3 = ini.Colour(core::keys::HintColor, kReader);
    Paint(Shape3, FShape3);
    TrackBar1->setValue(ini.Integer(core::keys::HintTrans, kReader));
    TrackBar1Change(TrackBar1->value());

    SetAgentChoicesEnabled(CheckBox8->isChecked());
    ComboBox1->clear();
    if (FDialer)
        ComboBox1->addItems(FDialer->PhonebookEntries());
    ComboBox1->setCurrentIndex(ComboBox1->findText(FRasEntry));
    if (ComboBox1->currentIndex() < 0 && ComboBox1->count() > 0)
        ComboBox1->setCurrentIndex(0);
    PageControl1->setCurrentIndex(0);
    // Filled now rather than when the pages first take the focus, so that an early "Accept" keeps the
    // stored sound and character.
    FillWithDir();
}

void TForm2::FillWithDir() {
    if (FListsFilled)
        return;
    FListsFilled = true;
    const QString warning = QStringLiteral("Error occurred by trying to change directory");
    if (!ListDir(platform::DataFolder(FState.AppDir, QStringLiteral("Sounds")), ComboBox2, true,
                 QStringLiteral("*.wav")))
        ShowMessage(this, warning);
    selectLastMatch(ComboBox2, FWaveToPlay);
    if (!ListDir(platform::DataFolder(FState.AppDir, QStringLiteral("MsAgent/Chars")), ComboBox3, false,
                 QStringLiteral("*.acs"))) {
        CheckBox8->setChecked(false);
        SetAgentChoicesEnabled(false);
        ShowMessage(this, warning);
    }
    selectLastMatch(ComboBox3, FAgentCharacter);
}

bool TForm2::ListDir(const QString& folder, QComboBox* list, bool withExtension, const QString& mask) {
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return false;
    // Folders whose names match are listed and walked too; a symbolic link is listed but never walked,
    // so a link back to a parent can't make the walk endless.
    const QFileInfoList entries =
        dir.entryInfoList({mask}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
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
    } catch (const core::EConvertError& error) {
        ShowMessage(this, QString::fromStdString(error.what()));
        return;
    }

    core::Settings ini = FState.Ini();
    bool saved = true;
    const std::array<QRadioButton*, 4> hints{RadioButton7, RadioButton8, RadioButton9, RadioButton10};
    for (std::size_t i = 0; i < hints.size(); ++i) {
        if (hints[i]->isChecked())
            saved &= ini.SetInteger(core::keys::HintsType, std::int32_t(i + 1));
    }
    saved &= ini.SetColour(core::keys::HintColor, FShape3);
    saved &= ini.SetInteger(core::keys::HintTrans, TrackBar1->value());

    saved &= ini.SetText(core::keys::Scheme, ColorName->text());
    saved &= ini.SetColour(core::keys::SchemeColor1, FShape1);
    saved &= ini.SetColour(core::keys::SchemeColor2, FShape2);

    saved &= ini.SetFlag(core::keys::StartMinimized, CheckBox5->isChecked());
    saved &= ini.SetFlag(core::keys::SecDisplay, CheckBox9->isChecked());
    saved &= ini.SetText(core::keys::CustomMail, Edit8->text());
    saved &= ini.SetFlag(core::keys::DesktopScheme, CheckBox7->isChecked());
    saved &= ini.SetFlag(core::keys::UseMSAgent, CheckBox8->isChecked());

    saved &= ini.SetInteger(core::keys::TextFormat, RadioButton4->isChecked() ? 0 : 1);
    saved &= ini.SetInteger(core::keys::OnlyMsgCount, RadioButton2->isChecked() ? 0 : 1);

    Edit2->setText(interval);
    saved &= ini.SetInteger(core::keys::PopTimer, popTimer == 0 ? 1 : popTimer);

    saved &= ini.SetFlag(core::keys::PopupMervo, CheckBox4->isChecked());
    saved &= ini.SetFlag(core::keys::PlayWave, CheckBox3->isChecked());
    saved &= ini.SetText(core::keys::WaveToPlay, ComboBox2->currentText());
    saved &= ini.SetText(core::keys::AgentCharacter, ComboBox3->currentText());
    saved &= ini.SetInteger(core::keys::AgentOnlyText, RadioButton6->isChecked() ? 0 : 1);

    saved &= ini.SetInteger(core::keys::POPRasRetry, retries == 0 ? 1 : retries);
    saved &= ini.SetFlag(core::keys::POPRas, CheckBox1->isChecked());
    saved &= ini.SetFlag(core::keys::POPRasDis, CheckBox2->isChecked());
    saved &= ini.SetText(core::keys::POPRasEntry, ComboBox1->currentText());

    saved &= ini.SetFlag(core::keys::BlinkIcon, CheckBox6->isChecked());
    saved &= ini.SetInteger(core::keys::BlinkTime, blinkTime > 1 ? blinkTime : 2);

    if (!IsNumericText(Edit4->text()))
        Edit4->setText(QStringLiteral("0"));
    saved &= ini.SetText(core::keys::CQUIN, Edit4->text().trimmed());
    if (Edit7->text().trimmed().isEmpty())
        Edit7->setText(fromView(BlankIcqPassword));
    saved &= ini.SetText(core::keys::CQPassword, core::CryptMe(QStringLiteral("E"), Edit7->text(), core::IcqSeed));
    if (!IsNumericText(Edit6->text()))
        Edit6->setText(QStringLiteral("4000"));
    saved &= ini.SetText(core::keys::CQServer, Edit5->text());
    saved &= ini.SetText(core::keys::CQServerPort, Edit6->text());

    if (!saved) {
        ShowMessage(this, QStringLiteral("The settings file ") + ini.Ini().FileName() +
                              QStringLiteral(" could not be written."));
        return;
    }
    ComboBox1->clear();
    ComboBox2->clear();
    ComboBox3->clear();
    FState.CheckPara = true;
    End();
}

} // namespace setup
