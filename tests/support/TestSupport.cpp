// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the test programs: fixture files, pictures, runs of a program.
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

namespace testsupport {

// QVERIFY2 and QCOMPARE record the failure and return from this helper only, so a caller that goes
// on after a failed write meets a missing or short file. QCOMPARE checks that every byte reached
// the file, not only that it opened.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path + QStringLiteral(": ") + file.errorString()));
    QCOMPARE(file.write(content), content.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A missing file, an unreadable one and an empty one all give the same empty array, so callers
    // cannot tell them apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage solidImage(QSize size, QColor colour, QImage::Format format) {
    QImage image(size, format);
    image.fill(colour);
    return image;
}

QByteArray pngBytes(QSize size, QColor colour) {
    QByteArray bytes;
    // The buffer writes straight into bytes. If the PNG cannot be encoded, the result stays empty
    // rather than failing the test.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    solidImage(size, colour).save(&buffer, "PNG");
    return bytes;
}

quint16 freeLoopbackPort() {
    QTcpServer probe;
    // Listening without a port lets the system pick one. The probe closes it when it goes out of
    // scope on return, so another socket may take the port before the caller binds it. If listen
    // fails, serverPort() gives 0.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QByteArray& input,
                      const QProcessEnvironment& environment, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    ProgramRun run;
    // On a timeout the process is killed and then waited for, so the QProcess is not destroyed
    // while the child still runs. The run returned keeps code -1 and empty outputs.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash yields -1, the same code as a timeout, so callers cannot tell the two apart by the
    // code alone.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace testsupport
