// SPDX-License-Identifier: GPL-3.0-or-later
// GMime 3 doing the benchmark's work, behind an interface free of GLib and Qt types.
#pragma once

#include <cstddef>
#include <string_view>

namespace gmimepeer {

void Init();
// Parses a message, reads Subject, From and Message-ID and decodes every leaf part into memory; returns the
// number of decoded bytes.
std::size_t ParseAndDecode(std::string_view message);
// out must hold text.size() / 4 * 3 + 4 bytes; returns the bytes decoded.
std::size_t DecodeBase64(std::string_view text, char* out);
// out must hold text.size() + 4 bytes; returns the bytes decoded.
std::size_t DecodeQuotedPrintable(std::string_view text, char* out);

} // namespace gmimepeer
