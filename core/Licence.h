// SPDX-License-Identifier: GPL-3.0-or-later
// Mervo's licence as both programs and the About window name it.
#pragma once

namespace core {

// The SPDX name of the licence the whole of Mervo is under (LICENSE at the top of the tree).
inline constexpr char LicenceId[] = "GPL-3.0-or-later";

// What --version prints after the program's name and version.
inline constexpr char LicenceNotice[] =
    "Licence GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

} // namespace core
