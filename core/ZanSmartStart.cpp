// SPDX-License-Identifier: GPL-3.0-or-later
// TZanSmartStart: starts Mervo with the desktop session through XDG autostart entries, per user or machine-wide.
#include "ZanSmartStart.h"

#include "Shortcuts.h"
#include "platform/DesktopLaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

namespace core {

namespace {

// Sets the one-time entry's file apart from the ordinary one, e.g. Mervo-next-logon.desktop beside
// Mervo.desktop.
const QString kNextLogonSuffix = QStringLiteral("-next-logon");

} // namespace

// Until SetAppName is called, the entry name is the title plus "#Autostart".
TZanSmartStart::TZanSmartStart(const QString& title) : FTitle(title), FappName(title + QStringLiteral("#Autostart")) {}

QString TZanSmartStart::UserFolder() {
    return UserAutostartFolder();
}

QString TZanSmartStart::MachineFolder() {
    // Only the first directory of XDG_CONFIG_DIRS is used: "/etc/xdg:/opt/xdg" gives
    // /etc/xdg/autostart, and an unset or empty variable gives /etc/xdg.
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    QString first = dirs.section(u':', 0, 0);
    if (first.isEmpty())
        first = QStringLiteral("/etc/xdg");
    return first + QStringLiteral("/autostart");
}

QString TZanSmartStart::EntryPath(bool once, bool machine) const {
    // The name becomes a file name: a "/" in it must not lead elsewhere.
    QString file = FappName;
    file.replace(u'/', u'_');
    // E.g. name "Mervo", once, per user: the user autostart folder plus /Mervo-next-logon.desktop.
    return (machine ? MachineFolder() : UserFolder()) + u'/' + file + (once ? kNextLogonSuffix : QString()) +
           QStringLiteral(".desktop");
}

bool TZanSmartStart::ReadEntry(bool once, bool machine) const {
    if (FappName.isEmpty())
        return false;
    // An entry counts as present only when DesktopEntryExec returns a non-empty command for it, so
    // a file without one reads as off.
    return !platform::DesktopEntryExec(EntryPath(once, machine)).isEmpty();
}

bool TZanSmartStart::WriteEntry(bool once, bool machine, bool on) {
    if (FappName.isEmpty())
        return false;
    const QString path = EntryPath(once, machine);
    // Turning off deletes the file and returns false, which callers store as the new state; a
    // missing file is not treated as an error.
    if (!on) {
        QFile::remove(path);
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // The marker line is what sets the one-time entry's content apart from the ordinary one.
    const QString extra = once ? QStringLiteral("X-Mervo-Next-Logon=true\n") : QString();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The command is the running executable; an empty working folder leaves out the Path line.
    file.write(DesktopEntryText(FTitle, QCoreApplication::applicationFilePath(), QString(), extra).toUtf8());
    return file.commit();
}

bool TZanSmartStart::autostart() {
    FAutostart = ReadEntry(false, FGlobal);
    return FAutostart;
}

void TZanSmartStart::SetAutostart(bool value) {
    // The first write of a run keeps what the folders hold, so that the stored "off" applied while the
    // main window is created leaves an entry the user made alone.
    if (FFirstWrite) {
        value = ReadEntry(false, FGlobal);
        FFirstWrite = false;
    }
    // The stored state is what the write achieved, false if the entry could not be written.
    FAutostart = WriteEntry(false, FGlobal, value);
}

bool TZanSmartStart::StartNextLogon() {
    FStartNextLogon = ReadEntry(true, FGlobal);
    return FStartNextLogon;
}

void TZanSmartStart::SetStartNextLogon(bool value) {
    FStartNextLogon = WriteEntry(true, FGlobal, value);
}

bool TZanSmartStart::MachineWritable() {
    const QString folder = MachineFolder();
    // The folder is removed again only if this call created it; the probe lives in its own block
    // so that it is deleted first and rmdir finds the folder empty.
    const bool existed = QFileInfo(folder).isDir();
    if (!existed && !QDir().mkpath(folder))
        return false;
    bool writable = false;
    {
        QTemporaryFile probe(folder + QStringLiteral("/.mervo-probe-XXXXXX"));
        writable = probe.open();
    }
    if (!existed)
        QDir().rmdir(folder);
    return writable;
}

void TZanSmartStart::SetGlobal(bool value) {
    // Asking for machine-wide mode without write access is taken as a request for per-user mode.
    if (value && !MachineWritable())
        value = false;
    if (value == FGlobal)
        return;
    // Each entry present in the old place is written in the new place before it is removed from
    // the old one.
    for (const bool once : {false, true}) {
        if (ReadEntry(once, FGlobal)) {
            WriteEntry(once, value, true);
            WriteEntry(once, FGlobal, false);
        }
    }
    FGlobal = value;
}

void TZanSmartStart::SetAppName(const QString& value) {
    // Names that differ only in case count as equal, so no entry is moved for them.
    if (value.compare(FappName, Qt::CaseInsensitive) == 0)
        return;
    struct Place {
        bool once;
        bool machine;
        bool existed;
    };
    Place places[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, false}};
    // All four places are read under the old name before anything is removed, then rewritten under
    // the new name, and the cached states are refreshed at the end.
    for (Place& p : places)
        p.existed = ReadEntry(p.once, p.machine);
    for (const Place& p : places) {
        if (p.existed)
            WriteEntry(p.once, p.machine, false);
    }
    FappName = value;
    for (const Place& p : places) {
        if (p.existed)
            WriteEntry(p.once, p.machine, true);
    }
    autostart();
    StartNextLogon();
}

void TZanSmartStart::RemoveNextLogonEntries() {
    // Both the per-user and the machine-wide one-time entries go, whichever mode is on.
    WriteEntry(true, false, false);
    WriteEntry(true, true, false);
    FStartNextLogon = false;
}

void ApplyStoredAutoStart(TZanSmartStart& component) {
    // The name is set first so that every later read and write uses "Mervo" entries;
    // SetStartNextLogon(false) removes the one-time entry in the current place, and SetGlobal
    // turns on machine-wide mode only when an ordinary machine-wide entry exists.
    component.SetAppName(QStringLiteral("Mervo"));
    component.SetAutostart(false);
    component.SetStartNextLogon(false);
    component.SetGlobal(QFileInfo::exists(component.EntryPath(false, true)));
    // The next-logon entry has done its work once this start runs, wherever it was kept.
    component.RemoveNextLogonEntries();
}

} // namespace core
