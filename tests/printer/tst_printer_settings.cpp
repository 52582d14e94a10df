// A printer's document settings: its paper and orientation read and set as CUPS applies them, and the worker's
// other commands.

#include "printer_fixture.h"

#include <QPrinterInfo>
#include <QtTest>

#include <cmath>
#include <tuple>

namespace {

// The paper Qt's print support takes for the printer, as CUPS applies its options: "2100x2970".
QString paperQtTakes(const QString &name)
{
    const QSizeF mm = QPrinterInfo::printerInfo(name).defaultPageSize().size(QPageSize::Millimeter);
    return QStringLiteral("%1x%2").arg(std::lround(mm.width() * 10)).arg(std::lround(mm.height() * 10));
}

} // namespace

class tst_printer_settings : public PrinterTestCase {
    Q_OBJECT

private slots:
    void defaultPaperOfTheDriver();
    void paperSetAndReadBack_data();
    void paperSetAndReadBack();
    void paperRefusedStoresNothing_data();
    void paperRefusedStoresNothing();
    void namedPapersWithoutNumberRoundTrip_data();
    void namedPapersWithoutNumberRoundTrip();
    void paperBesideTrayKeyword();
    void classTakesItsMembersPaper();
    void spellingsReadAsCupsAppliesThem_data();
    void spellingsReadAsCupsAppliesThem();
    void orientation_data();
    void orientation();
    void aliasesAndOtherCommands();
    void printerWithoutDocumentDefaults();
    void failedDocumentReadStoresNothing();
    void paperTheRecordCannotHold_data();
    void paperTheRecordCannotHold();
};

void tst_printer_settings::defaultPaperOfTheDriver()
{
    n_printer object;
    int paper = -7, width = -7, length = -7;
    QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_a4));
    QCOMPARE(width, 2100);
    QCOMPARE(length, 2970);
    QVariant orientation;
    QCOMPARE(object.of_printer(kAlpha, 7, orientation, paper, width, length), 1);
    QCOMPARE(orientation.toUInt(), n_printer::dmorient_portrait);
}

void tst_printer_settings::paperSetAndReadBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("readWidth");
    QTest::addColumn<int>("readLength");
    QTest::addColumn<QString>("options"); // the user's options file afterwards

    QTest::newRow("A4 is 9, the driver's own: nothing to store") << kAlpha << 9 << 0 << 0 << 2100 << 2970 << "";
    QTest::newRow("letter is 1, width and length ignored")
        << kAlpha << 1 << 1500 << 2000 << 2159 << 2794 << "Dest fm_alpha media=na_letter_8.5x11in\n";
    QTest::newRow("A5 is 11 on the unshared queue")
        << kBeta << 11 << 0 << 0 << 1480 << 2100 << "Dest fm_beta media=iso_a5_148x210mm\n";
    QTest::newRow("user size 150 x 200 mm is 256")
        << kAlpha << 256 << 1500 << 2000 << 1500 << 2000 << "Dest fm_alpha media=custom_150x200mm_150x200mm\n";
}

void tst_printer_settings::paperSetAndReadBack()
{
    QFETCH(QString, name);
    QFETCH(int, paper);
    QFETCH(int, width);
    QFETCH(int, length);
    n_printer object;
    QCOMPARE(object.of_setpapersize(name, paper, width, length), 1);
    QTEST(userOptions(), "options");

    int readPaper = 0, readWidth = 0, readLength = 0;
    QCOMPARE(object.of_getpapersize(name, readPaper, readWidth, readLength), 1);
    QCOMPARE(readPaper, paper);
    QTEST(readWidth, "readWidth");
    QTEST(readLength, "readLength");
}

void tst_printer_settings::paperRefusedStoresNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("length");

    QTest::newRow("A3 not listed by the driver") << kAlpha << 8 << 0 << 0;
    QTest::newRow("no such paper number") << kAlpha << 999 << 0 << 0;
    QTest::newRow("negative paper number") << kAlpha << -9 << 0 << 0;
    QTest::newRow("user size above the driver's maximum") << kAlpha << 256 << 5000 << 6000;
    QTest::newRow("user size without width and length") << kAlpha << 256 << 0 << 0;
    QTest::newRow("raw queue lists no paper") << kRaw << 9 << 0 << 0;
    QTest::newRow("user size on a queue without custom sizes") << kPhoto << 256 << 1500 << 2000;
    QTest::newRow("A5 not listed by the photo driver") << kPhoto << 11 << 0 << 0;
    QTest::newRow("no such printer") << QStringLiteral("fm_none") << 9 << 0 << 0;
}

void tst_printer_settings::paperRefusedStoresNothing()
{
    QFETCH(QString, name);
    QFETCH(int, paper);
    QFETCH(int, width);
    QFETCH(int, length);
    n_printer object;
    QCOMPARE(object.of_setpapersize(name, paper, width, length), -1);
    QCOMPARE(userOptions(), QString());
    int readPaper = 0, readWidth = 0, readLength = 0;
    if (name == kAlpha) {
        QCOMPARE(object.of_getpapersize(kAlpha, readPaper, readWidth, readLength), 1);
        QCOMPARE(readPaper, int(n_printer::dmpaper_a4));
    }
}

void tst_printer_settings::namedPapersWithoutNumberRoundTrip_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("options"); // the user's options file once it is set

    QTest::newRow("3.5 x 5 in, the driver's default") << 889 << 1270 << "Dest fm_photo media=oe_photo-l_3.5x5in\n";
    QTest::newRow("4 x 6 in") << 1016 << 1524 << "Dest fm_photo media=na_index-4x6_4x6in\n";
}

void tst_printer_settings::namedPapersWithoutNumberRoundTrip()
{
    // Papers the queue lists but Windows has no number for read as 256 with their size, and set back so, though
    // the queue takes no custom size; the object can always come back to them from a numbered paper.
    QFETCH(int, width);
    QFETCH(int, length);
    n_printer object;
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_a4, 0, 0), 1);
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_user, width, length), 1);
    QTEST(userOptions(), "options");
    int paper = 0, readWidth = 0, readLength = 0;
    QCOMPARE(object.of_getpapersize(kPhoto, paper, readWidth, readLength), 1);
    QCOMPARE(std::tuple(paper, readWidth, readLength), std::tuple(256, width, length));
    QCOMPARE(object.of_setpapersize(kPhoto, paper, readWidth, readLength), 1);
    QTEST(userOptions(), "options");
}

void tst_printer_settings::paperBesideTrayKeyword()
{
    // A media option may name a tray (or a type) beside the size, as the lpoptions tool stores it.
    QVERIFY2(cups_.run(QStringLiteral("lpoptions"),
                       {QStringLiteral("-p"), kPhoto, QStringLiteral("-o"), QStringLiteral("media=A4,Upper")}),
             qPrintable(cups_.error()));
    n_printer object;
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(kPhoto, paper, width, length), 1);
    QCOMPARE(std::tuple(paper, width, length), std::tuple(9, 2100, 2970));
    QVariant orientation;
    QCOMPARE(object.of_printer(kPhoto, 7, orientation, paper, width, length), 1);
    QCOMPARE(orientation.toUInt(), n_printer::dmorient_portrait);

    // A new size keeps the tray.
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_letter, 0, 0), 1);
    QCOMPARE(userOptions(), QStringLiteral("Dest fm_photo media=na_letter_8.5x11in,Upper\n"));
    QCOMPARE(object.of_getpapersize(kPhoto, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_letter));
    QVariant landscape(2);
    QCOMPARE(object.of_printer(kPhoto, 103, landscape, paper, width, length), 1);
    QCOMPARE(userOptions(), QStringLiteral("Dest fm_photo media=na_letter_8.5x11in,Upper orientation-requested=4\n"));
}

void tst_printer_settings::classTakesItsMembersPaper()
{
    // A job sent to a class prints on any member: the class offers the papers they all take, the first
    // member's default until the user sets one for the class.
    n_printer object;
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(kGroup, paper, width, length), 1);
    QCOMPARE(std::tuple(paper, width, length), std::tuple(9, 2100, 2970));
    QCOMPARE(object.of_setpapersize(kGroup, n_printer::dmpaper_a5, 0, 0), 1);
    QCOMPARE(object.of_setpapersize(kGroup, n_printer::dmpaper_user, 1200, 1800), 1);
    QCOMPARE(object.of_setpapersize(kGroup, n_printer::dmpaper_a3, 0, 0), -1);
    QCOMPARE(userOptions(), QStringLiteral("Dest fm_class media=custom_120x180mm_120x180mm\n"));
    QCOMPARE(object.of_getpapersize(kGroup, paper, width, length), 1);
    QCOMPARE(std::tuple(paper, width, length), std::tuple(256, 1200, 1800));
    QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1); // the members keep their own
    QCOMPARE(paper, int(n_printer::dmpaper_a4));
}

void tst_printer_settings::spellingsReadAsCupsAppliesThem_data()
{
    QTest::addColumn<QStringList>("stored"); // the photo queue's options, set with the lpoptions tool
    QTest::addColumn<QString>("written");    // the user's options file as the tool writes it
    QTest::addColumn<QString>("before");     // paper, orientation and duplex read
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("after"); // the user's options file once changed
    QTest::addColumn<QString>("readBack");

    const auto setPaper = [](int paper) {
        return Change([paper](n_printer &o) { return QString::number(o.of_setpapersize(kPhoto, paper, 0, 0)); });
    };
    const auto turn = [](uint orientation) {
        return Change([orientation](n_printer &o) {
            QVariant value(orientation);
            int unused = 0;
            return QString::number(o.of_printer(kPhoto, 103, value, unused, unused, unused));
        });
    };
    // The print dialog gives back the settings read, one-sided.
    const Change oneSided = [](n_printer &) {
        printer::CupsPlatform read;
        const auto handle = read.openPrinter(kPhoto);
        auto settings = handle ? read.documentPropertiesOut(*handle) : std::nullopt;
        if (!settings)
            return QStringLiteral("unread");
        settings->dmDuplex = 1;
        TestPlatform platform;
        platform.printDialog = choosing(kPhoto, settings);
        n_printer dialog(platform);
        return QString::number(dialog.of_printsetup(nullptr));
    };
    const QString letter = QStringLiteral("1 2159x2794 portrait one-sided");
    const QString a4 = QStringLiteral("9 2100x2970 portrait one-sided");
    const QString small = QStringLiteral("256 889x1270 portrait one-sided"); // the queue's own 3.5 x 5 in

    // CUPS takes the PPD spellings over the IPP ones, and its own `landscape` over orientation-requested; a change
    // replaces the spelling that would overrule it.
    QTest::newRow("PageSize over the default") << QStringList{"PageSize=A4"} << "Dest fm_photo PageSize=A4\n"
                                               << a4 << setPaper(1) << "Dest fm_photo media=na_letter_8.5x11in\n"
                                               << letter;
    QTest::newRow("PageRegion over the default")
        << QStringList{"PageRegion=Letter"} << "Dest fm_photo PageRegion=Letter\n"
        << letter << setPaper(9) << "Dest fm_photo media=iso_a4_210x297mm\n"
        << a4;
    QTest::newRow("PageSize over media") << QStringList{"media=na_letter_8.5x11in", "PageSize=A4"}
                                         << "Dest fm_photo media=na_letter_8.5x11in PageSize=A4\n"
                                         << a4 << setPaper(1) << "Dest fm_photo media=na_letter_8.5x11in\n"
                                         << letter;
    QTest::newRow("landscape") << QStringList{"landscape"} << "Dest fm_photo landscape=true\n"
                               << "256 889x1270 landscape one-sided" << turn(1)
                               << "Dest fm_photo orientation-requested=3\n"
                               << small;
    QTest::newRow("landscape=false over orientation-requested")
        << QStringList{"nolandscape", "orientation-requested=4"}
        << "Dest fm_photo landscape=false orientation-requested=4\n"
        << small << turn(2) << "Dest fm_photo orientation-requested=4\n"
        << "256 889x1270 landscape one-sided";
    QTest::newRow("Duplex over the default")
        << QStringList{"Duplex=DuplexNoTumble"} << "Dest fm_photo Duplex=DuplexNoTumble\n"
        << "256 889x1270 portrait two-sided-long-edge" << oneSided << "Default fm_photo sides=one-sided\n"
        << small;
    // Media that only CUPS's own matching takes: a tray alone (the size stays the queue's own), a PPD name in
    // another case, the PPD's own name of a size.
    QTest::newRow("media of a tray alone") << QStringList{"media=Lower"} << "Dest fm_photo media=Lower\n"
                                           << small << setPaper(1) << "Dest fm_photo media=na_letter_8.5x11in,Lower\n"
                                           << letter;
    QTest::newRow("media in another case") << QStringList{"media=a4"} << "Dest fm_photo media=a4\n"
                                           << a4 << setPaper(1) << "Dest fm_photo media=na_letter_8.5x11in\n"
                                           << letter;
    QTest::newRow("media of the PPD's own name")
        << QStringList{"media=w288h432"} << "Dest fm_photo media=w288h432\n"
        << "256 1016x1524 portrait one-sided" << setPaper(1) << "Dest fm_photo media=na_letter_8.5x11in\n"
        << letter;
}

void tst_printer_settings::spellingsReadAsCupsAppliesThem()
{
    // The object reads what CUPS applies, and after a change that returned 1 CUPS applies what it reads back
    // (Qt's print support, which takes the options as CUPS does, takes the same paper).
    QFETCH(QStringList, stored);
    QFETCH(Change, change);
    QStringList arguments{QStringLiteral("-p"), kPhoto};
    for (const QString &option : stored)
        arguments << QStringLiteral("-o") << option;
    QVERIFY2(cups_.run(QStringLiteral("lpoptions"), arguments), qPrintable(cups_.error()));
    QTEST(userOptions(), "written");

    QTEST(settingsOf(kPhoto), "before");
    n_printer object;
    QCOMPARE(change(object), QStringLiteral("1"));
    QTEST(userOptions(), "after");
    const QString read = settingsOf(kPhoto);
    QTEST(read, "readBack");
    QCOMPARE(paperQtTakes(kPhoto), read.section(QLatin1Char(' '), 1, 1));
}

void tst_printer_settings::orientation_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("result");
    QTest::addColumn<uint>("readBack");

    QTest::newRow("landscape is 2") << QVariant(2) << 1 << n_printer::dmorient_landscape;
    QTest::newRow("portrait is 1") << QVariant(1) << 1 << n_printer::dmorient_portrait;
    QTest::newRow("landscape as text") << QVariant(QStringLiteral("2")) << 1 << n_printer::dmorient_landscape;
    QTest::newRow("3 refused by the driver") << QVariant(3) << -1 << n_printer::dmorient_portrait;
    QTest::newRow("no number refused") << QVariant(QStringLiteral("wide")) << -1 << n_printer::dmorient_portrait;
    QTest::newRow("beyond 16 bits refused") << QVariant(65538) << -1 << n_printer::dmorient_portrait;
    QTest::newRow("no value refused") << QVariant() << -1 << n_printer::dmorient_portrait;
}

void tst_printer_settings::orientation()
{
    QFETCH(QVariant, value);
    QFETCH(int, result);
    n_printer object;
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_printer(kAlpha, 103, value, paper, width, length), result);
    if (result != 1)
        QCOMPARE(userOptions(), QString());
    QVariant read;
    QCOMPARE(object.of_printer(kAlpha, 7, read, paper, width, length), 1);
    QTEST(read.toUInt(), "readBack");
    // The orientation alone is stored: the paper stays the driver's.
    QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_a4));
    QVERIFY2(!userOptions().contains(QStringLiteral("media=")), qPrintable(userOptions()));
}

void tst_printer_settings::aliasesAndOtherCommands()
{
    n_printer object;
    QVariant unused;
    int paper = 11, width = 0, length = 0;
    QCOMPARE(object.of_printer(kAlpha, 102, unused, paper, width, length), 1);
    int paper5 = 0, width5 = 0, length5 = 0, paper6 = 0, width6 = 0, length6 = 0;
    QCOMPARE(object.of_printer(kAlpha, 5, unused, paper5, width5, length5), 1);
    QCOMPARE(object.of_printer(kAlpha, 6, unused, paper6, width6, length6), 1);
    QCOMPARE(paper5, int(n_printer::dmpaper_a5));
    QCOMPARE(std::tuple(paper6, width6, length6), std::tuple(paper5, width5, length5));
    QVERIFY(!unused.isValid());

    // Any other command writes the settings back as they are.
    for (const int command : {0, 8, 104}) {
        QCOMPARE(object.of_printer(kAlpha, command, unused, paper, width, length), 1);
        QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1);
        QCOMPARE(paper, int(n_printer::dmpaper_a5));
    }
    QCOMPARE(object.of_printer(kRaw, 8, unused, paper, width, length), -1);
}

void tst_printer_settings::printerWithoutDocumentDefaults()
{
    // The raw queue has no paper of its own: nothing to read, and the outputs stay as they were.
    n_printer object;
    int paper = -5, width = -6, length = -7;
    QCOMPARE(object.of_getpapersize(kRaw, paper, width, length), -1);
    QCOMPARE(std::tuple(paper, width, length), std::tuple(-5, -6, -7));
    QVariant orientation(42);
    QCOMPARE(object.of_printer(kRaw, 7, orientation, paper, width, length), -1);
    QCOMPARE(orientation, QVariant(42));
}

void tst_printer_settings::failedDocumentReadStoresNothing()
{
    TestPlatform platform;
    platform.documentReadFails = true;
    n_printer object(platform);
    QVariant landscape(2);
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_printer(kAlpha, 103, landscape, paper, width, length), -1);
    QCOMPARE(object.of_setpapersize(kAlpha, 11, 0, 0), -1);
    QCOMPARE(object.of_printer(kAlpha, 0, landscape, paper, width, length), -1);
    QCOMPARE(userOptions(), QString());
}

void tst_printer_settings::paperTheRecordCannotHold_data()
{
    QTest::addColumn<QString>("stored"); // the generic queue's option, set with the lpoptions tool
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("length");

    // The record holds a size in 16-bit tenths of a millimetre: 6553.5 mm at most. CUPS applies a custom PageSize
    // whatever its size.
    QTest::newRow("6600 x 6600 mm") << "PageSize=Custom.6600x6600mm" << -1 << -7 << -7 << -7;
    QTest::newRow("6553.6 mm, a tenth too wide") << "PageSize=Custom.6553.6x100mm" << -1 << -7 << -7 << -7;
    QTest::newRow("negative size") << "PageSize=Custom.-10x-10" << -1 << -7 << -7 << -7;
    QTest::newRow("6553.5 mm, the widest it holds") << "PageSize=Custom.6553.5x100mm" << 1 << 256 << 65535 << 1000;
    // A media size beyond the driver's custom sizes: CUPS applies the driver's default.
    QTest::newRow("media of 6600 x 6600 mm") << "media=custom_big_6600x6600mm" << 1 << 9 << 2100 << 2970;
}

void tst_printer_settings::paperTheRecordCannotHold()
{
    // A stored paper that the record cannot hold fails the read, as the setter refuses it, and is never read as
    // another size.
    QFETCH(QString, stored);
    QVERIFY2(cups_.run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), kAlpha, QStringLiteral("-o"), stored}),
             qPrintable(cups_.error()));
    n_printer object;
    int paper = -7, width = -7, length = -7;
    QTEST(object.of_getpapersize(kAlpha, paper, width, length), "result");
    QTEST(paper, "paper");
    QTEST(width, "width");
    QTEST(length, "length");
}

QTEST_MAIN(tst_printer_settings)
#include "tst_printer_settings.moc"
