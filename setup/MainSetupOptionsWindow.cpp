// SPDX-License-Identifier: GPL-3.0-or-later
// The main setup window's options: read when it opens, checked and written on "Accept", and its two file lists.
#include "MainSetupWindow.h"

#include "platform/AppPaths.h"
#include "platform/Dialer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace setup {

namespace {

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

// The stand-in kept while no ICQ password is set is no password of the user's: the field shows empty, and
// empty is saved as the stand-in again.
QString ShownIcqPassword(const QString& password) {
    return password == QLatin1String(core::BlankIcqPassword.data(), qsizetype(core::BlankIcqPassword.size()))
               ? QString()
               : password;
}

} // namespace

void TForm2::StartIn() {
    Folder->setCurrentIndex(0);
    if (FAutoStart)
        CheckBox10->setChecked(FAutoStart->autostart());
    CheckBox10->setEnabled(FAutoStart != nullptr);
    ShowGlobal();

    const core::SetupOptions o = core::SetupOptions::Load(FState.Ini());
    CheckBox5->setChecked(o.StartMinimized);
    CheckBox9->setChecked(o.SecDisplay);
    (o.TextFormat ? RadioButton3 : RadioButton4)->setChecked(true);
    Edit8->setText(o.CustomMail);
    ShowPalette(o.Scheme, o.SchemeColor1, o.SchemeColor2);

    Edit2->setText(o.PopTimer);
    (o.OnlyMsgCount ? RadioButton1 : RadioButton2)->setChecked(true);
    CheckBox4->setChecked(o.PopupMervo);
    CheckBox12->setChecked(o.AllowPlainLogin);
    CheckBox6->setChecked(o.BlinkIcon);
    Edit3->setText(o.BlinkTime);
    CheckBox3->setChecked(o.PlayWave);
    ComboBox2->setEnabled(CheckBox3->isChecked());
    FWaveToPlay = o.WaveToPlay;
    FAgentCharacter = o.AgentCharacter;
    FRasEntry = o.POPRasEntry;
    CheckBox8->setChecked(o.UseMSAgent);
    (o.AgentOnlyText ? RadioButton5 : RadioButton6)->setChecked(true);

    CheckBox1->setChecked(o.POPRas);
    CheckBox2->setChecked(o.POPRasDis);
    Edit1->setText(o.POPRasRetry);

    Edit4->setText(o.CQUIN);
    Edit7->setText(ShownIcqPassword(o.CQPassword));
    Edit5->setText(o.CQServer);
    Edit6->setText(o.CQServerPort);

    CheckBox7->setChecked(o.DesktopScheme);
    const std::array<QRadioButton*, 4> hints{RadioButton7, RadioButton8, RadioButton9, RadioButton10};
    if (o.HintsType >= 1)
        hints[std::size_t(o.HintsType - 1)]->setChecked(true);
    FShape3 = o.HintColor;
    Paint(Shape3, FShape3);
    TrackBar1->setValue(o.HintTrans);
    TrackBar1Change(TrackBar1->value());

    SetAgentChoicesEnabled(CheckBox8->isChecked());
    FillEntries();
    PageControl1->setCurrentIndex(0);
    // Filled now rather than when the pages first take the focus, so that an early "Accept" keeps the
    // stored sound and character.
    FillWithDir();
}

void TForm2::ShowEntries(const QStringList& entries) {
    const QString chosen = ComboBox1->currentText();
    ComboBox1->clear();
    ComboBox1->addItems(entries);
    // A stored entry that the system does not list now (a profile removed, NetworkManager not running)
    // stays offered and chosen: "Accept" must not put another connection in its place.
    if (!chosen.trimmed().isEmpty() && !entries.contains(chosen))
        ComboBox1->insertItem(0, chosen);
    ComboBox1->setCurrentIndex(ComboBox1->findText(chosen));
}

void TForm2::FillEntries() {
    ComboBox1->clear();
    if (!FRasEntry.trimmed().isEmpty()) {
        ComboBox1->addItem(FRasEntry);
        ComboBox1->setCurrentIndex(0);
    }
    if (!FDialer)
        return;
    // The dialer asks the system bus, which may be slow to answer: the window stays live meanwhile.
    auto* watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher] {
        watcher->deleteLater();
        ShowEntries(watcher->result());
        emit EntriesListed();
    });
    platform::Dialer* dialer = FDialer;
    watcher->setFuture(QtConcurrent::run([dialer] { return dialer->PhonebookEntries(); }));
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

core::SetupOptions TForm2::Collect() const {
    core::SetupOptions o;
    const std::array<QRadioButton*, 4> hints{RadioButton7, RadioButton8, RadioButton9, RadioButton10};
    for (std::size_t i = 0; i < hints.size(); ++i) {
        if (hints[i]->isChecked())
            o.HintsType = std::int32_t(i + 1);
    }
    o.HintColor = FShape3;
    o.HintTrans = TrackBar1->value();
    o.Scheme = ColorName->text();
    o.SchemeColor1 = FShape1;
    o.SchemeColor2 = FShape2;
    o.StartMinimized = CheckBox5->isChecked();
    o.SecDisplay = CheckBox9->isChecked();
    o.CustomMail = Edit8->text();
    o.DesktopScheme = CheckBox7->isChecked();
    o.UseMSAgent = CheckBox8->isChecked();
    o.TextFormat = !RadioButton4->isChecked();
    o.OnlyMsgCount = !RadioButton2->isChecked();
    o.PopTimer = Edit2->text();
    o.PopupMervo = CheckBox4->isChecked();
    o.AllowPlainLogin = CheckBox12->isChecked();
    o.PlayWave = CheckBox3->isChecked();
    o.WaveToPlay = ComboBox2->currentText();
    o.AgentCharacter = ComboBox3->currentText();
    o.AgentOnlyText = !RadioButton6->isChecked();
    o.POPRasRetry = Edit1->text();
    o.POPRas = CheckBox1->isChecked();
    o.POPRasDis = CheckBox2->isChecked();
    o.POPRasEntry = ComboBox1->currentText();
    o.BlinkIcon = CheckBox6->isChecked();
    o.BlinkTime = Edit3->text();
    o.CQUIN = Edit4->text();
    o.CQPassword = Edit7->text();
    o.CQServer = Edit5->text();
    o.CQServerPort = Edit6->text();
    return o;
}

void TForm2::Button1Click() {
    core::SetupOptions options = Collect();
    try {
        options.Normalise();
    } catch (const core::EConvertError& error) {
        ShowMessage(this, QString::fromStdString(error.what()));
        return;
    }
    // The edits show what is written.
    Edit2->setText(options.PopTimer);
    Edit4->setText(options.CQUIN);
    Edit7->setText(ShownIcqPassword(options.CQPassword));
    Edit6->setText(options.CQServerPort);
    const core::Settings ini = FState.Ini();
    if (!options.Save(ini)) {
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
