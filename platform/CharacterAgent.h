// SPDX-License-Identifier: GPL-3.0-or-later
// The on-screen character: a shaped window with a speech balloon, speaking through QTextToSpeech.
#pragma once

#include "Agent.h"

#include <memory>

namespace platform {

// Characters are looked up in `charactersDir` (ending with "/").
std::unique_ptr<Agent> MakeCharacterAgent(const QString& charactersDir);

} // namespace platform
