// SPDX-License-Identifier: GPL-3.0-or-later
// TZanSmartStart: starts Mervo with the desktop session through XDG autostart entries, per user or machine-wide.
#pragma once

#include <QString>

namespace core {

// An entry "every logon" is <appName>.desktop in an autostart folder; an entry "next logon only" is
// <appName>-next-logon.desktop, which the program removes when it starts. The user's folder is
// $XDG_CONFIG_HOME/autostart, the machine's the first folder of $XDG_CONFIG_DIRS + /autostart.
class TZanSmartStart {
public:
    // The name starts as the title followed by "#Autostart", as a newly placed component is named.
    explicit TZanSmartStart(const QString& title);

    QString appName() const { return FappName; }
    // Moves every entry kept under the old name to the new one.
    void SetAppName(const QString& value);

    // Read from the folders on every read.
    bool autostart();
    void SetAutostart(bool value);
    bool StartNextLogon();
    void SetStartNextLogon(bool value);

    bool Global() const { return FGlobal; }
    // Machine-wide only when the machine's folder can be written; the entries move along.
    void SetGlobal(bool value);
    // Whether this user may keep entries for every user of the machine.
    static bool MachineWritable();
    // Removes the next-logon entries, the user's and (where it may) the machine's.
    void RemoveNextLogonEntries();

    // The program's start arms it: the first write of `autostart` in a run keeps what the folders hold.
    static void ArmFirstWrite(bool armed = true) { FFirstWrite = armed; }

    static QString UserFolder();
    static QString MachineFolder();
    QString EntryPath(bool once, bool machine) const;

private:
    bool ReadEntry(bool once, bool machine) const;
    bool WriteEntry(bool once, bool machine, bool on);

    QString FTitle;
    QString FappName;
    bool FAutostart = false;
    bool FStartNextLogon = false;
    bool FGlobal = false;
    static inline bool FFirstWrite = true;
};

// Applies the main window's stored values in their order (name "Mervo", autostart off, next logon off),
// which keeps an existing entry, moves one kept under the created name and removes the next-logon entries
// of this start. Entries are kept for every user only when that was chosen ("Global"): a machine-wide entry
// already there says so. Otherwise they stay the user's, also for root, whose machine-wide entry would
// start Mervo in every user's session.
void ApplyStoredAutoStart(TZanSmartStart& component);

} // namespace core
