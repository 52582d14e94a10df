// The program's pictures as the shell draws them: eight bits a channel, small ones kept decoded and large
// ones not, and the launch pad's drawn from their stored form.
#include "app/pictures.h"

#include <QDirIterator>
#include <QImageReader>
#include <QtTest>

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void picturesHaveEightBitsPerChannel_data()
    {
        QTest::addColumn<QString>("path");
        pictures::appIcon(); // registers the pictures
        for (const char *folder : {":/library", ":/stock"})
            for (QDirIterator it(QString::fromLatin1(folder)); it.hasNext();) {
                const QString path = it.next();
                QTest::newRow(qPrintable(path)) << path;
            }
    }

    // Sixteen bits per channel only cost decoding time and memory.
    void picturesHaveEightBitsPerChannel()
    {
        QFETCH(QString, path);
        QImageReader reader(path);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QVERIFY2(image.depth() <= 32, qPrintable(QStringLiteral("%1 bits per pixel").arg(image.depth())));
    }

    void onlySmallPicturesStayDecoded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");
        QTest::newRow("small picture (a launch picture)") << "xm_1.bmp" << true;
        QTest::newRow("toolbar icon") << "Exit!" << true;
        QTest::newRow("splash picture, shown once") << "vemka_flash.JPG" << false;
        QTest::newRow("frame picture, held by its label") << "main.BMP" << false;
    }

    // A picture kept decoded by Qt's pixmap cache comes back as the same pixmap; a large one would
    // stay in memory for the whole run after its window has gone.
    void onlySmallPicturesStayDecoded()
    {
        QFETCH(QString, name);
        QFETCH(bool, kept);
        const QPixmap first = pictures::picture(name);
        QVERIFY(!first.isNull());
        QCOMPARE(pictures::picture(name).cacheKey() == first.cacheKey(), kept);
    }

    void padPicturesDecodeInTheirStoredForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("depth");
        QTest::newRow("palette launch picture") << "xm_1.bmp" << 8;
        QTest::newRow("true-colour launch picture") << "cj_3.bmp" << 32;
        QTest::newRow("palette arrow") << "arrow2.bmp" << 8;
    }

    // The pad draws its pictures from their stored form, as their pixmaps would look.
    void padPicturesDecodeInTheirStoredForm()
    {
        QFETCH(QString, name);
        const QImage image = pictures::image(name);
        QTEST(image.depth(), "depth");
        QCOMPARE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 pictures::picture(name).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
};

QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
