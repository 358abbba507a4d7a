// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: parses the input as a message and runs every decoder over it, checking that the
// incremental base64 decoder agrees with the whole-buffer one wherever the input is split.
#include "mail/AddressList.h"
#include "mail/DisplayText.h"
#include "mail/HeaderEncoding.h"
#include "mail/QelMIME.h"
#include "mail/QelMsg.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TQelMsg msg;
    msg.SetRawMail(input);
    (void)msg.SubjectText();
    (void)DisplayText(msg.Text.join('\n'), msg.TextCharSet);
    for (int i = 0; i < msg.AttachedFiles.Count(); ++i)
        (void)msg.AttachedFiles.Items(i).FileName.size();
    (void)msg.ReplyRecipientsText();
    (void)msg.ReplyReferences();
    (void)mail::AddressHeader("To", mail::ParseAddressList(input));

    // Whatever the text, its quoted-printable form decodes to it again.
    const QByteArrayList lines = input.split('\n');
    if (DecodeQuotedPrintable(mail::QuotedPrintableLines(lines).join("\r\n")) != lines.join("\r\n"))
        std::abort();

    const QByteArray whole = DecodeBase64(input);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    {
        TBase64DecodingStream stream(&target);
        const qsizetype cut = size ? static_cast<qsizetype>(data[0]) % (input.size() + 1) : 0;
        stream.write(input.left(cut));
        stream.write(input.mid(cut));
    }
    if (target.data() != whole)
        std::abort();

    (void)DecodeQuotedPrintable(input);
    (void)DecodeEncodedWords(input);
    (void)DecodeHeaderText(input);
    (void)DisplayAddressList(input);
    (void)DisplayAddressListText(input);
    (void)RecipientList(input);
    (void)UUDecodeLines(input.split('\n'));
    (void)header::Parameter(input, "name");
    const qsizetype newline = input.indexOf('\n');
    if (newline > 0)
        (void)DisplayText(input.mid(newline + 1), input.left(newline));
    (void)WordAsInt(input, 2, 0);
    (void)IsDottedIP(input);
    return 0;
}
