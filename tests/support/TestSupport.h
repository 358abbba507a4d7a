// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the test programs: fixture files, pictures, runs of a program.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

namespace testsupport {

// Writes the bytes as the whole file; a file that can't be written fails the running test.
void writeFile(const QString& path, const QByteArray& content);
// The whole file; empty when it is missing or unreadable.
QByteArray readFile(const QString& path);

// A picture of one colour.
QImage solidImage(QSize size, QColor colour, QImage::Format format = QImage::Format_RGB32);
// The same picture as the bytes of a PNG file.
QByteArray pngBytes(QSize size, QColor colour);

// A loopback port that nobody listens on just now (the system's choice, so it was free a moment ago).
quint16 freeLoopbackPort();

// What a program run gave: its exit code (-1 when it crashed or had to be killed) and its two outputs.
struct ProgramRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};
// Runs a program to its end with the input on its standard input; one still running after timeoutMs is killed.
ProgramRun runProgram(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                      int timeoutMs = 60000);

} // namespace testsupport
