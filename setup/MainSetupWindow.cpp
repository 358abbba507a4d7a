// SPDX-License-Identifier: GPL-3.0-or-later
// The main setup window: the options of the settings file on five pages, "Install link" and start with the session.
#include "MainSetupWindow.h"
#include "widgets/WindowKeys.h"

#include "PaletteWindow.h"
#include "appearance/AgentInfoWindow.h"
#include "core/Shortcuts.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

namespace setup {

// Points at the open window while it exists. The destructor clears it only if it still points at
// this window, so a later window that has replaced it keeps its pointer.
TForm2* Form2 = nullptr;

namespace {

// Sets the object name and hands the same pointer back, so a widget can be created, named and
// stored in a single member initialiser or assignment.
template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QCheckBox* check(QWidget* parent, const char* name, const char* caption) {
    return named(new QCheckBox(QString::fromLatin1(caption), parent), name);
}

QRadioButton* radio(QWidget* parent, const char* name, const char* caption) {
    return named(new QRadioButton(QString::fromLatin1(caption), parent), name);
}

// Wide enough for any whole number the settings file can hold, sign included, so that no stored or typed
// number is cut.
constexpr int kNumberLength = 11;

// A maxLength of zero or less leaves Qt's own limit in place. The number fields pass
// kNumberLength, so Edit2, Edit3 and Edit1 take at most 11 characters.
QLineEdit* edit(QWidget* parent, const char* name, int maxLength = 0) {
    auto* e = named(new QLineEdit(parent), name);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// Auto-default is turned off so that a button that gets the focus does not become the default
// button pressed by Enter.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = named(new QPushButton(QString::fromLatin1(caption), parent), name);
    b->setAutoDefault(false);
    return b;
}

// The box frame and the 24 by 16 minimum keep a swatch visible even though it has no content. Its
// colour comes only from Paint.
QFrame* shape(QWidget* parent, const char* name) {
    auto* f = named(new QFrame(parent), name);
    f->setFrameShape(QFrame::Box);
    f->setMinimumSize(24, 16);
    return f;
}

// Captions get no object name, since none of them is looked up or kept in a member.
QLabel* label(QWidget* parent, const char* caption) {
    return new QLabel(QString::fromLatin1(caption), parent);
}

// Radio buttons with the same parent are all exclusive with each other. The group owned by owner
// limits that to these two. On the notification page, RadioButton1/2 and RadioButton5/6 share
// TabSheet2, so without the groups, checking one would uncheck the other pair.
void pair(QWidget* owner, QAbstractButton* a, QAbstractButton* b) {
    auto* group = new QButtonGroup(owner);
    group->addButton(a);
    group->addButton(b);
}

} // namespace

// The initialiser list creates only the tab control, the five sheets and the two bottom buttons.
// Every other widget comes from the Build pages below. The timer is stopped while the window is
// open, and End or closeEvent starts it again exactly once.
TForm2::TForm2(core::MainState& mainState, QTimer* timer1, core::TZanSmartStart* autoStart, platform::Dialer* dialer,
               QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      PageControl1(named(new QTabWidget(this), "PageControl1")), TabSheet1(named(new QWidget, "TabSheet1")),
      TabSheet2(named(new QWidget, "TabSheet2")), TabSheet3(named(new QWidget, "TabSheet3")),
      TabSheet4(named(new QWidget, "TabSheet4")), TabSheet5(named(new QWidget, "TabSheet5")),
      Button1(button(this, "Button1", "Accept")), Button2(button(this, "Button2", "Cancel")), FState(mainState),
      FTimer1(timer1), FAutoStart(autoStart), FDialer(dialer) {
    Form2 = this;
    // The window deletes itself when closed, and the destructor then releases Form2.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Mervo Main Setup"));
    if (FTimer1)
        FTimer1->stop();

    // The dialogs are reached through replaceable function members. ChooseColour is also handed on
    // to the palette window in Button4Click.
    ShowMessage = [](QWidget* owner, const QString& text) {
        QMessageBox::warning(owner, QStringLiteral("Mervo Main Setup"), text);
    };
    ShowAgentInfo = [](QWidget* owner) {
        appearance::TForm18 info(owner);
        info.exec();
    };
    ChooseColour = [](QWidget* owner, const QColor& current) {
        return QColorDialog::getColor(current, owner);
    };
    ChooseFile = [](QWidget* owner) {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Choose your mail client program"), QDir::homePath(),
                                            QStringLiteral("Executable files (*);;Desktop entries (*.desktop)"));
    };

    // The pages must be built before the connects below, which use widgets such as CheckBox8 and
    // TrackBar1 that only these calls create.
    BuildGeneralPage();
    BuildNotificationPage();
    BuildRasPage();
    BuildIcqPage();
    BuildOtherPage();
    PageControl1->addTab(TabSheet1, QStringLiteral("General setting"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Mails notification"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Dial-up connection"));
    PageControl1->addTab(TabSheet4, QStringLiteral("ZanICQ"));
    PageControl1->addTab(TabSheet5, QStringLiteral("Other settings"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    // The first focus is on the pages, never on "Cancel": a stray Enter must not throw the changes away.
    setTabOrder(PageControl1, Button1);
    setTabOrder(Button1, Button2);
    PageControl1->setFocus();
    // The first action runs "Cancel" and the second runs "Accept", both through the same paths as
    // the buttons.
    widgets::InstallWindowKeys(this, {[this] { Button2Click(); },
                                      [this] {
                                          Button1Click();
                                      }});

    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    // CheckBox8 uses clicked, which fires only on a user click, so StartIn's setChecked never
    // opens the character info. CheckBox3 uses toggled, so its combo box follows every change,
    // including ones made in code.
    connect(CheckBox8, &QCheckBox::clicked, this, &TForm2::CheckBox8Click);
    connect(CheckBox3, &QCheckBox::toggled, this, &TForm2::CheckBox3Click);
    connect(CheckBox10, &QCheckBox::clicked, this, &TForm2::CheckBox10Click);
    connect(CheckBox11, &QCheckBox::clicked, this, &TForm2::CheckBox11Click);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm2::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm2::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm2::Button7Click);
    // Keeps Label24's percentage in step with the slider, whether it is dragged or set by StartIn
    // or "Reset to default".
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm2::TrackBar1Change);
}

TForm2::~TForm2() {
    if (Form2 == this)
        Form2 = nullptr;
}

// ColorName stays hidden. It only holds the scheme text, which Collect and Button4Click read back.
void TForm2::BuildGeneralPage() {
    QWidget* p = TabSheet1;
    CheckBox5 = check(p, "CheckBox5", "Start Mervo minimized");
    CheckBox9 = check(p, "CheckBox9", "Don't display seconds in time display (for less CPU consumption).");
    CheckBox10 = check(p, "CheckBox10", "Autostart Mervo when the desktop session starts");
    CheckBox11 = check(p, "CheckBox11", "Global (for every user of this machine)");
    Folder = named(new QComboBox(p), "Folder");
    // The order of these entries matters: Button7Click casts the chosen index straight to
    // core::TLinkFolder.
    Folder->addItems({QStringLiteral("Desktop"), QStringLiteral("My Documents"), QStringLiteral("System Menu"),
                      QStringLiteral("Programs Menu"), QStringLiteral("Startup")});
    Button7 = button(p, "Button7", "Install link");
    RadioButton3 = radio(p, "RadioButton3", "Always read emails in text format");
    RadioButton4 = radio(p, "RadioButton4", "(OPTIONAL)  Read emails HTML formatted when required and available");
    pair(this, RadioButton3, RadioButton4);
    Edit8 = edit(p, "Edit8");
    Button3 = button(p, "Button3", "...");
    Label16 = named(new QLabel(p), "Label16");
    Shape1 = shape(p, "Shape1");
    Shape2 = shape(p, "Shape2");
    Button4 = button(p, "Button4", "Change palette");
    ColorName = named(new QLabel(p), "ColorName");
    ColorName->hide();

    // Four columns. Full-width rows span all four, and the last row's stretch pushes everything to
    // the top.
    auto* grid = new QGridLayout(p);
    int row = 0;
    grid->addWidget(CheckBox5, row++, 0, 1, 4);
    grid->addWidget(CheckBox9, row++, 0, 1, 4);
    grid->addWidget(CheckBox10, row, 0, 1, 3);
    grid->addWidget(CheckBox11, row++, 3);
    grid->addWidget(Folder, row, 0, 1, 2);
    grid->addWidget(Button7, row++, 2, 1, 2);
    grid->addWidget(RadioButton3, row++, 0, 1, 4);
    grid->addWidget(RadioButton4, row++, 0, 1, 4);
    grid->addWidget(label(p, "Mail program:"), row, 0);
    grid->addWidget(Edit8, row, 1, 1, 2);
    grid->addWidget(Button3, row++, 3);
    grid->addWidget(label(p, "Actual Led palette is:"), row, 0);
    grid->addWidget(Label16, row, 1);
    auto* shapes = new QHBoxLayout;
    shapes->addWidget(Shape1);
    shapes->addWidget(Shape2);
    grid->addLayout(shapes, row, 2);
    grid->addWidget(Button4, row++, 3);
    grid->setRowStretch(row, 1);
}

void TForm2::BuildNotificationPage() {
    QWidget* p = TabSheet2;
    Edit2 = edit(p, "Edit2", kNumberLength);
    RadioButton1 = radio(p, "RadioButton1", "Retrieve only messages count when checking");
    RadioButton2 = radio(p, "RadioButton2", "Retrieve all messages headers when checking");
    pair(this, RadioButton1, RadioButton2);
    CheckBox4 = check(p, "CheckBox4", "Popup Mervo on new emails notification if hide");
    CheckBox6 = check(p, "CheckBox6", "Tray Icon blink on new emails notification during:");
    Edit3 = edit(p, "Edit3", kNumberLength);
    CheckBox3 = check(p, "CheckBox3", "Play sound on notification.  Wave to play:");
    ComboBox2 = named(new QComboBox(p), "ComboBox2");
    CheckBox8 = check(p, "CheckBox8", "Use a Talking character as notification for new emails");
    ComboBox3 = named(new QComboBox(p), "ComboBox3");
    RadioButton5 = radio(p, "RadioButton5", "Announce only total messages count.");
    RadioButton6 = radio(p, "RadioButton6", "Announce messages count and the subject in each message header.");
    pair(this, RadioButton5, RadioButton6);
    CheckBox12 = check(p, "CheckBox12", "Allow password without encryption");

    auto* grid = new QGridLayout(p);
    int row = 0;
    grid->addWidget(label(p, "Delay interval to check mail accounts:"), row, 0);
    grid->addWidget(Edit2, row, 1);
    grid->addWidget(label(p, "minutes"), row++, 2);
    grid->addWidget(RadioButton1, row++, 0, 1, 2);
    grid->addWidget(RadioButton2, row, 0, 1, 2);
    // The hint spans two rows in column 2, beside both retrieval choices.
    grid->addWidget(
        named(label(p, "If retrieve all message\nis chosen, there are other\nparam. in tab 'Other Settings'"),
              "Panel1"),
        row++, 2, 2, 1);
    grid->addWidget(CheckBox4, row++, 0, 1, 3);
    grid->addWidget(CheckBox6, row, 0);
    grid->addWidget(Edit3, row, 1);
    grid->addWidget(label(p, "seconds."), row++, 2);
    grid->addWidget(CheckBox3, row, 0);
    grid->addWidget(ComboBox2, row++, 1, 1, 2);
    grid->addWidget(CheckBox8, row++, 0, 1, 3);
    grid->addWidget(label(p, "Character to use:"), row, 0);
    grid->addWidget(ComboBox3, row++, 1, 1, 2);
    grid->addWidget(RadioButton5, row++, 0, 1, 3);
    grid->addWidget(RadioButton6, row++, 0, 1, 3);
    grid->addWidget(CheckBox12, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);
}

void TForm2::BuildRasPage() {
    QWidget* p = TabSheet3;
    CheckBox1 = check(p, "CheckBox1", "Automatically use Mervo dial-up connection if not connected");
    CheckBox2 = check(p, "CheckBox2", "Disconnect upon automatic connection from Mervo");
    ComboBox1 = named(new QComboBox(p), "ComboBox1");
    ComboBox1->setMaxVisibleItems(12);
    Edit1 = edit(p, "Edit1", kNumberLength);
    auto* grid = new QGridLayout(p);
    grid->addWidget(CheckBox1, 0, 0, 1, 2);
    grid->addWidget(CheckBox2, 1, 0, 1, 2);
    grid->addWidget(label(p, "Dial-up connection to use: "), 2, 0);
    grid->addWidget(ComboBox1, 2, 1);
    grid->addWidget(label(p, "On Connection error...How many times do you want to retry:"), 3, 0);
    grid->addWidget(Edit1, 3, 1);
    grid->setRowStretch(4, 1);
}

void TForm2::BuildIcqPage() {
    QWidget* p = TabSheet4;
    Edit4 = edit(p, "Edit4");
    Edit7 = edit(p, "Edit7");
    // A password is not shown to whoever looks at the screen.
    Edit7->setEchoMode(QLineEdit::Password);
    Edit5 = edit(p, "Edit5");
    Edit6 = edit(p, "Edit6");
    auto* grid = new QGridLayout(p);
    grid->addWidget(label(p, "UIN........................:"), 0, 0);
    grid->addWidget(Edit4, 0, 1);
    grid->addWidget(label(p, "Password...............:"), 1, 0);
    grid->addWidget(Edit7, 1, 1);
    grid->addWidget(label(p, "ICQ server name....:"), 2, 0);
    grid->addWidget(Edit5, 2, 1);
    grid->addWidget(label(p, "ICQ server Port......:"), 3, 0);
    grid->addWidget(Edit6, 3, 1);
    grid->setRowStretch(4, 1);
}

void TForm2::BuildOtherPage() {
    QWidget* p = TabSheet5;
    CheckBox7 = check(p, "CheckBox7", "Use Desktop color scheme for all windows headers and title bar.");
    RadioButton7 = radio(p, "RadioButton7", "Round rectangle type");
    RadioButton8 = radio(p, "RadioButton8", "Ellipse type");
    RadioButton9 = radio(p, "RadioButton9", "Balloon type");
    RadioButton10 = radio(p, "RadioButton10", "Normal (rectangle)");
    // All four hint shapes form one exclusive group. Collect turns the checked one into HintsType
    // 1 to 4, and StartIn does the reverse.
    auto* hints = new QButtonGroup(this);
    for (QRadioButton* r : {RadioButton7, RadioButton8, RadioButton9, RadioButton10})
        hints->addButton(r);
    Shape3 = shape(p, "Shape3");
    Button5 = button(p, "Button5", "Choose Color");
    TrackBar1 = named(new QSlider(Qt::Horizontal, p), "TrackBar1");
    TrackBar1->setRange(0, 100);
    TrackBar1->setTickInterval(5);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    Label24 = named(new QLabel(QStringLiteral("Transparency = 0 %"), p), "Label24");
    Button6 = button(p, "Button6", "Reset to default");
    auto* grid = new QGridLayout(p);
    int row = 0;
    grid->addWidget(CheckBox7, row++, 0, 1, 3);
    for (QRadioButton* r : {RadioButton7, RadioButton8, RadioButton9, RadioButton10})
        grid->addWidget(r, row++, 0);
    // The colour swatch and its button sit on row 1, beside the first hint shape, not below the
    // running row counter.
    grid->addWidget(Shape3, 1, 1);
    grid->addWidget(Button5, 1, 2);
    grid->addWidget(Label24, row, 0);
    grid->addWidget(TrackBar1, row++, 1, 1, 2);
    grid->addWidget(Button6, row++, 2);
    grid->setRowStretch(row, 1);
}

// Without auto-fill, a plain frame does not paint its Window colour, so the swatch would stay
// blank.
void TForm2::Paint(QFrame* target, core::TColor colour) {
    QPalette palette = target->palette();
    palette.setColor(QPalette::Window, core::ToQColor(colour));
    target->setPalette(palette);
    target->setAutoFillBackground(true);
}

// The scheme is a number text that picks a name. For example, "3" shows "Blue" and " 7 " shows
// "User", while "0", "8" or "abc" show nothing. The low colour tints the name and fills Shape1,
// and the high colour fills Shape2. The palette window's Accepted also lands here.
void TForm2::ShowPalette(const QString& scheme, core::TColor low, core::TColor high) {
    static const QStringList names{QStringLiteral("Green"), QStringLiteral("Red"),    QStringLiteral("Blue"),
                                   QStringLiteral("Cyan"),  QStringLiteral("Purple"), QStringLiteral("Yellow"),
                                   QStringLiteral("User")};
    ColorName->setText(scheme);
    bool ok = false;
    const int n = scheme.trimmed().toInt(&ok);
    Label16->setText(ok && n >= 1 && n <= names.size() ? names.at(n - 1) : QString());
    QPalette palette = Label16->palette();
    palette.setColor(QPalette::WindowText, core::ToQColor(low));
    Label16->setPalette(palette);
    FShape1 = low;
    FShape2 = high;
    Paint(Shape1, low);
    Paint(Shape2, high);
}

// The options are read on the first show only, so hiding and showing the window again does not
// throw away edits already made.
void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!FStarted) {
        FStarted = true;
        StartIn();
    }
}

// The character list and both announce choices are usable only while the talking character is
// chosen.
void TForm2::SetAgentChoicesEnabled(bool enabled) {
    ComboBox3->setEnabled(enabled);
    RadioButton5->setEnabled(enabled);
    RadioButton6->setEnabled(enabled);
}

void TForm2::CheckBox8Click(bool checked) {
    SetAgentChoicesEnabled(checked);
    if (checked)
        ShowAgentInfo(this);
}

void TForm2::CheckBox3Click(bool checked) {
    ComboBox2->setEnabled(checked);
}

// Without the autostart helper the box was disabled in StartIn, so nothing happens here.
void TForm2::CheckBox10Click(bool checked) {
    if (!FAutoStart)
        return;
    FAutoStart->SetAutostart(checked);
    // Shows what the folders now hold, so that a write that failed does not look done.
    CheckBox10->setChecked(FAutoStart->autostart());
}

// Global can be changed only if there is an autostart helper and the machine-wide location is
// writable.
void TForm2::ShowGlobal() {
    CheckBox11->setChecked(FAutoStart && FAutoStart->Global());
    CheckBox11->setEnabled(FAutoStart && core::TZanSmartStart::MachineWritable());
}

// Moving between the user and machine locations can change whether autostart is found, so both
// boxes are read back.
void TForm2::CheckBox11Click(bool checked) {
    if (!FAutoStart)
        return;
    FAutoStart->SetGlobal(checked);
    ShowGlobal();
    CheckBox10->setChecked(FAutoStart->autostart());
}

// An empty result means the dialog was cancelled, and the field keeps its text.
void TForm2::Button3Click() {
    const QString chosen = ChooseFile(this);
    if (!chosen.isEmpty())
        Edit8->setText(chosen);
}

// The pair being edited goes to the palette window and comes back on its "Accept"; it is stored with the
// rest of this window's settings.
void TForm2::Button4Click() {
    // While Form21 is set, no second palette window is opened.
    if (Form21)
        return;
    // The window gets the current scheme, both colours and the desktop-scheme choice. open() makes
    // it window-modal and returns at once.
    auto* palette = new TForm21({ColorName->text(), FShape1, FShape2}, CheckBox7->isChecked(), this);
    palette->ChooseColour = ChooseColour;
    connect(palette, &TForm21::Accepted, this, &TForm2::ShowPalette);
    palette->open();
}

// An invalid colour means the dialog was cancelled, and the hint colour stays as it was.
void TForm2::Button5Click() {
    const QColor chosen = ChooseColour(this, core::ToQColor(FShape3));
    if (!chosen.isValid())
        return;
    FShape3 = core::FromQColor(chosen);
    Paint(Shape3, FShape3);
}

// This restores 30 % transparency and the round rectangle shape. The colour becomes the one named
// "clInfoBk" if StringToColor knows it, and otherwise stays as it was.
void TForm2::Button6Click() {
    TrackBar1->setValue(30);
    FShape3 = core::StringToColor(QStringLiteral("clInfoBk")).value_or(FShape3);
    Paint(Shape3, FShape3);
    RadioButton7->setChecked(true);
}

// A failure leaves the window open and shows the error text that CreateLink reports.
void TForm2::Button7Click() {
    QString error;
    if (!core::CreateLink(static_cast<core::TLinkFolder>(Folder->currentIndex()), QStringLiteral("Mervo"),
                          QCoreApplication::applicationFilePath(), FState.AppDir, &error))
        ShowMessage(this, QStringLiteral("The link could not be created: ") + error);
}

void TForm2::TrackBar1Change(int position) {
    Label24->setText(QStringLiteral("Transparency = ") + QString::number(position) + QStringLiteral(" %"));
}

void TForm2::Button2Click() {
    End();
}

// This is reached from "Cancel" and after a successful "Accept". FEnded makes repeated calls
// harmless, so the timer is started once. close() then deletes the window.
void TForm2::End() {
    if (FEnded)
        return;
    FEnded = true;
    if (FTimer1)
        FTimer1->start();
    close();
}

// close() in End also arrives here. By then FEnded is already set, so the timer is not started a
// second time.
void TForm2::closeEvent(QCloseEvent* event) {
    // A close from the desktop counts as "Cancel": the tick must not stay stopped.
    if (!FEnded) {
        FEnded = true;
        if (FTimer1)
            FTimer1->start();
    }
    QWidget::closeEvent(event);
}

} // namespace setup
