// Small helpers shared by the test programs: fixture files and pictures.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace testsupport {

// Writes the bytes as the whole file; a file that can't be written fails the running test.
void writeFile(const QString& path, const QByteArray& content);
// The whole file; empty when it is missing or unreadable.
QByteArray readFile(const QString& path);

// A picture of one colour.
QImage solidImage(QSize size, QColor colour, QImage::Format format = QImage::Format_RGB32);
// The same picture as the bytes of a PNG file.
QByteArray pngBytes(QSize size, QColor colour);

} // namespace testsupport
