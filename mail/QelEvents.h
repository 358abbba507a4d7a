// SPDX-License-Identifier: GPL-3.0-or-later
// Event types of the mail protocol components beyond those every session shares.
#pragma once

#include "net/SessionEvents.h"

using TOnBeforeRetrieve = std::function<void(QObject* Sender, int MsgIndex)>;
using TOnCodeProgressEvent = std::function<void(QObject* Sender, int Percent)>;
using TOnCodeStartEvent = std::function<void(QObject* Sender, const QString& FileName, qint64 BytesCount)>;
using TOnSendProgressEvent = std::function<void(QObject* Sender, int Percent)>;
using TOnDeleteEvent = std::function<void(QObject* Sender, int MsgIndex)>;
