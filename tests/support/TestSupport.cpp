// Small helpers shared by the test programs: fixture files and pictures.
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

namespace testsupport {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path + QStringLiteral(": ") + file.errorString()));
    QCOMPARE(file.write(content), content.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage solidImage(QSize size, QColor colour, QImage::Format format) {
    QImage image(size, format);
    image.fill(colour);
    return image;
}

QByteArray pngBytes(QSize size, QColor colour) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    solidImage(size, colour).save(&buffer, "PNG");
    return bytes;
}

} // namespace testsupport
