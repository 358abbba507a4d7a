// SPDX-License-Identifier: GPL-3.0-or-later
// The file transfers of the FTP client component: downloads through a temporary file, uploads streamed from disk.
#include "CurlSession.h"
#include "SimpleFtp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>
#include <curl/curl.h>

namespace ftp {

namespace {

// Rounded to the nearest: 2 of 3 bytes gives 67; a size of 0 or less gives 0, so nothing is
// divided by zero.
int PercentOf(qint64 done, qint64 size) {
    return size <= 0 ? 0 : static_cast<int>(std::lround(static_cast<double>(done) * 100.0 / static_cast<double>(size)));
}

// Fires the progress event when the percentage moves, and once at the end, never beyond the file's size.
class ProgressReport {
public:
    ProgressReport(const TSimpleFTP& ftp, const QString& name, qint64 size) : FFtp(ftp), FSize(size) {
        FInfo.FileName = name;
        FInfo.FileSize = size;
    }
    void Moved(qint64 done, bool last = false) {
        // Clamped to the size, so a server sending more than announced never shows beyond 100;
        // with a size of 0 the bytes go out as they are and the percentage stays 0.
        FInfo.BytesDone = FSize > 0 ? std::min(done, FSize) : done;
        const int percent = PercentOf(FInfo.BytesDone, FSize);
        // The first call always fires; later ones only when the percentage moves or on the last
        // call. With a size of 1000, moves at 3 and 4 bytes both round to 0, and only the first
        // fires.
        if (percent == FInfo.Percent && !last && FStarted)
            return;
        FStarted = true;
        FInfo.Percent = percent;
        if (FFtp.OnTransferProgress)
            FFtp.OnTransferProgress(FInfo);
    }

private:
    const TSimpleFTP& FFtp;
    qint64 FSize;
    TFTPProgressInfo FInfo;
    bool FStarted = false;
};

bool Inside(const QString& path, const QString& folder) {
    const QString base = QDir(folder).canonicalPath();
    // Only the folder is canonicalized; a missing folder gives an empty base and refuses. The
    // added "/" keeps "/home/a" from accepting "/home/ab", and a base "/" is used as it is.
    return !base.isEmpty() && (path == base || path.startsWith(base.endsWith(u'/') ? base : base + u'/'));
}

} // namespace

void TSimpleFTP::CheckLocalTarget(const QString& local) const {
    // A link in the local folder must not carry a download somewhere else.
    const QFileInfo target(local);
    // Only a link at the target itself is checked, and before any request is made.
    if (target.isSymLink() && !Inside(QFileInfo(target.symLinkTarget()).absoluteFilePath(), LocalDir))
        throw EFtpError{QStringLiteral("Refused to write %1: it leads outside %2").arg(local, LocalDir)};
}

// The size the server announces for the file; -1 when it tells none.
qint64 TSimpleFTP::RemoteSize(const QString& remote, const QString& local, const QByteArray& url) {
    TCurlRequest look;
    // Login and size query only, without a data connection; the size is read from the session
    // afterwards.
    look.NoBody = true;
    look.Url = url;
    const int code = Run(look);
    if (code == CURLE_REMOTE_FILE_NOT_FOUND)
        throw EFtpError{QStringLiteral("Error getting %1 to %2: remote file not found").arg(remote, local)};
    if (code == CURLE_ABORTED_BY_CALLBACK)
        throw EFtpError{QStringLiteral("Transfer of %1 cancelled").arg(remote)};
    if (code != CURLE_OK)
        throw EFtpError{QStringLiteral("Error getting %1 to %2: %3").arg(remote, local, Reason(code))};
    return FSession->ContentLength();
}

void TSimpleFTP::GetFile(const QString& name, const QByteArray& rawName) {
    if (!FConnected)
        throw EFtpError{QStringLiteral("Not connected!")};
    if (IsUnsafeRemoteName(name))
        throw EFtpError{QStringLiteral("Refused the remote name '%1': it is not a plain file name").arg(name)};
    const QString remote = JoinRemote(name);
    const QString local = LocalPath(name);
    const auto failed = [&](const QString& reason) {
        return EFtpError{QStringLiteral("Error getting %1 to %2: %3").arg(remote, local, reason)};
    };
    CheckLocalTarget(local);
    // The bytes the listing gave when the name was not UTF-8, so the server gets the name it sent.
    const QByteArray url = rawName.isEmpty() ? FileUrl(name) : RawFileUrl(rawName);
    const qint64 announced = RemoteSize(remote, local, url);
    // An unknown size (-1) becomes 0 for the progress; the size check after the transfer is then
    // skipped.
    const qint64 size = std::max<qint64>(0, announced);
    // QSaveFile writes beside the target; only commit replaces it, and cancelWriting drops what
    // was written.
    QSaveFile file(local);
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file.errorString());
    ProgressReport progress(*this, name, size);
    progress.Moved(0);
    TCurlRequest get;
    get.Url = url;
    get.Sink = [&file](const char* data, size_t bytes) {
        // A short write, such as on a full disk, returns false and makes the request fail.
        return file.write(data, static_cast<qint64>(bytes)) == static_cast<qint64>(bytes);
    };
    get.Progress = [&progress](qint64 done) {
        progress.Moved(done);
    };
    const int code = Run(get);
    // The old file stays as it was unless the whole new one came.
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        file.cancelWriting();
        throw EFtpError{QStringLiteral("Transfer of %1 cancelled").arg(remote)};
    }
    if (code != CURLE_OK) {
        file.cancelWriting();
        throw failed(Reason(code, file.size()));
    }
    // A file shorter or longer than announced is refused: announced 1000 and received 1200 keeps
    // the old file.
    if (announced >= 0 && file.size() != announced) {
        const qint64 got = file.size();
        file.cancelWriting();
        throw failed(QStringLiteral("the server sent %1 bytes where it announced %2").arg(got).arg(announced));
    }
    if (!file.commit())
        throw failed(file.errorString());
    // The final call always fires, at 100 percent when the size is known.
    progress.Moved(size, true);
}

void TSimpleFTP::PutFile(const QString& name) {
    if (!FConnected)
        throw EFtpError{QStringLiteral("Not connected!")};
    const QString local = LocalPath(name);
    const QString remote = JoinRemote(name);
    QFile file(local);
    // A folder or a missing path fails isFile before the remote name is checked.
    if (!QFileInfo(local).isFile() || !file.open(QIODevice::ReadOnly))
        throw EFtpError{QStringLiteral("Error putting %1 to %2: local file not found").arg(local, remote)};
    if (IsUnsafeRemoteName(name))
        throw EFtpError{QStringLiteral("Refused the remote name '%1': it is not a plain file name").arg(name)};
    const qint64 size = file.size();
    ProgressReport progress(*this, name, size);
    progress.Moved(0);
    TCurlRequest put;
    put.Url = FileUrl(name);
    put.UploadSize = size;
    put.Source = [&file](char* data, size_t bytes) {
        // read gives -1 on a read error, which aborts the upload, and 0 at the end.
        return file.read(data, static_cast<qint64>(bytes));
    };
    put.Progress = [&progress](qint64 done) {
        progress.Moved(done);
    };
    const int code = Run(put);
    // The cancel message names the local path, the download's names the remote one.
    if (code == CURLE_ABORTED_BY_CALLBACK)
        throw EFtpError{QStringLiteral("Transfer of %1 cancelled").arg(local)};
    if (code != CURLE_OK)
        throw EFtpError{QStringLiteral("Error putting %1 to %2: %3").arg(local, remote, Reason(code))};
    progress.Moved(size, true);
}

} // namespace ftp
