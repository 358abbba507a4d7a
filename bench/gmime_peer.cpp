// SPDX-License-Identifier: GPL-3.0-or-later
// GMime 3 doing the benchmark's work: parse, look up three headers, decode every part; and its decoders.
#include "gmime_peer.h"

#include <gmime/gmime.h>

namespace gmimepeer {

namespace {
// Callback for g_mime_message_foreach: it adds each leaf part's decoded length to the std::size_t
// that total points at, and skips containers, which hold no content of their own.
void DecodePart(GMimeObject*, GMimeObject* part, gpointer total) {
    if (!GMIME_IS_PART(part))
        return;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (!content)
        return;
    // Writing the data wrapper into a memory stream decodes its transfer encoding, so the stream's
    // length is the decoded byte count.
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, out);
    *static_cast<std::size_t*>(total) += static_cast<std::size_t>(g_mime_stream_length(out));
    g_object_unref(out);
}
} // namespace

void Init() {
    g_mime_init();
}

std::size_t ParseAndDecode(std::string_view message) {
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(message.data(), message.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    // The parser holds its own reference to the stream, so dropping ours here keeps the stream
    // alive until the parser is released.
    g_object_unref(stream);
    GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    if (!msg)
        return 0;
    // total works as a checksum: the lengths of the Subject, From and Message-ID texts plus every
    // decoded part.
    std::size_t total = 0;
    if (const char* subject = g_mime_message_get_subject(msg))
        total += std::string_view(subject).size();
    if (InternetAddressList* from = g_mime_message_get_from(msg)) {
        // An empty list gives no text at all.
        if (char* text = internet_address_list_to_string(from, nullptr, FALSE)) {
            total += std::string_view(text).size();
            g_free(text);
        }
    }
    if (const char* id = g_mime_message_get_message_id(msg))
        total += std::string_view(id).size();
    g_mime_message_foreach(msg, DecodePart, &total);
    g_object_unref(msg);
    return total;
}

// A zeroed state and save start a fresh decode, and the whole text goes through one step call,
// whose return is the bytes written to out.
std::size_t DecodeBase64(std::string_view text, char* out) {
    int state = 0;
    guint32 save = 0;
    return g_mime_encoding_base64_decode_step(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                              reinterpret_cast<unsigned char*>(out), &state, &save);
}

// The same single step as the base64 decoder, with zeroed state and save.
std::size_t DecodeQuotedPrintable(std::string_view text, char* out) {
    int state = 0;
    guint32 save = 0;
    return g_mime_encoding_quoted_decode_step(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                              reinterpret_cast<unsigned char*>(out), &state, &save);
}

} // namespace gmimepeer
