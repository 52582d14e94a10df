#include "printer_fixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QVariant>
#include <QtTest>

#include <sys/stat.h>

printer::DevMode devMode(std::uint16_t paper, std::uint16_t width, std::uint16_t length, std::uint16_t orientation)
{
    printer::DevMode mode;
    mode.dmFields = n_printer::dm_orientation | n_printer::dm_papersize | n_printer::dm_paperlength
        | n_printer::dm_paperwidth;
    mode.dmPaperSize = paper;
    mode.dmPaperWidth = width;
    mode.dmPaperLength = length;
    mode.dmOrientation = orientation;
    // A dialog gives the whole record: one copy, grey, one-sided, uncollated.
    mode.dmFields |= n_printer::dm_copies | n_printer::dm_color | n_printer::dm_duplex | n_printer::dm_collate;
    mode.dmCopies = 1;
    mode.dmColor = 1;
    mode.dmDuplex = 1;
    mode.dmCollate = 0;
    return mode;
}

std::function<bool(printer::PrintDlg &)> choosing(std::optional<QString> name, std::optional<printer::DevMode> mode)
{
    return [name, mode](printer::PrintDlg &record) {
        if (name)
            record.hDevNames = printer::makeDevNames(kGeneric, *name, kNullDevice, false);
        record.hDevMode = mode;
        return true;
    };
}

QString settingsOf(const QString &name)
{
    n_printer object;
    int paper = 0, width = 0, length = 0;
    QVariant orientation;
    if (object.of_getpapersize(name, paper, width, length) != 1
        || object.of_printer(name, 7, orientation, paper, width, length) != 1)
        return QStringLiteral("unread");
    printer::CupsPlatform platform;
    const auto handle = platform.openPrinter(name);
    const auto settings = handle ? platform.documentPropertiesOut(*handle) : std::nullopt;
    if (!settings)
        return QStringLiteral("unread");
    const char *sides[] = {"one-sided", "two-sided-long-edge", "two-sided-short-edge"};
    return QStringLiteral("%1 %2x%3 %4 %5")
        .arg(paper)
        .arg(width)
        .arg(length)
        .arg(orientation.toUInt() == n_printer::dmorient_landscape ? "landscape" : "portrait")
        .arg(settings->dmDuplex >= 1 && settings->dmDuplex <= 3 ? sides[settings->dmDuplex - 1] : "?");
}

void PrinterTestCase::initTestCase()
{
    // The folders the tests make are writable by their owner alone, whatever the caller's mask: run as root, the
    // object works only with options on such a way.
    ::umask(022);
    QVERIFY2(cups_.start(), qPrintable(cups_.error()));
    const QString ppd = QStringLiteral(FM_PRINTER_TEST_DIR "/generic.ppd");
    // Added out of order: the list comes in the spooler's order.
    QVERIFY2(cups_.addQueue(kRaw, QString()), qPrintable(cups_.error()));
    QVERIFY2(cups_.addQueue(kBeta, ppd, {QStringLiteral("-o"), QStringLiteral("printer-is-shared=false")}),
             qPrintable(cups_.error()));
    QVERIFY2(cups_.addQueue(kAlpha, ppd), qPrintable(cups_.error()));
    QVERIFY2(cups_.addQueue(kPhoto, QStringLiteral(FM_PRINTER_TEST_DIR "/photo.ppd")), qPrintable(cups_.error()));
    for (const QString &member : {kAlpha, kBeta})
        QVERIFY2(cups_.run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), member, QStringLiteral("-c"), kGroup}),
                 qPrintable(cups_.error()));
    for (const char *tool : {"cupsenable", "cupsaccept"})
        QVERIFY2(cups_.run(QLatin1String(tool), {kGroup}), qPrintable(cups_.error()));
}

void PrinterTestCase::cleanupTestCase()
{
    const qint64 pid = cups_.pid();
    QVERIFY(pid > 0);
    QVERIFY(cups_.stop());
    QVERIFY(!cups_.isRunning());
}

void PrinterTestCase::init()
{
    // Every test starts without options of the user's own and without a default printer.
    const QString folder = cups_.homePath() + QStringLiteral("/.cups");
    if (QFileInfo(folder).isSymLink())
        QFile::remove(folder);
    QDir(folder).removeRecursively();
}

QString PrinterTestCase::userOptions() const
{
    QFile file(cups_.userOptionsPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void PrinterTestCase::writeUserOptions(const QString &text)
{
    QVERIFY(QDir().mkpath(QFileInfo(cups_.userOptionsPath()).path()));
    QFile file(cups_.userOptionsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(text.toUtf8()) == text.toUtf8().size());
}

QString PrinterTestCase::optionsCupsReads(const QString &home)
{
    // The options of every printer and the default printer; empty when a tool fails.
    QString read;
    for (const QString &name : {kAlpha, kBeta, kGroup, kPhoto, kRaw}) {
        if (!cups_.run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), name}, home))
            return QString();
        read += name + QStringLiteral(": ") + cups_.output() + QLatin1Char('\n');
    }
    if (!cups_.run(QStringLiteral("lpstat"), {QStringLiteral("-d")}, home))
        return QString();
    return read + cups_.output();
}

QString PrinterTestCase::optionsOfDestination(const QString &name)
{
    // What the lpoptions tool reads for the destination; empty when it fails.
    return cups_.run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), name}) ? cups_.output() : QString();
}

void PrinterTestCase::writeOptionsInPlace(const QString &text)
{
    // As another program writes the file: in place, through a link.
    QFile file(cups_.userOptionsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(text.toUtf8()) == text.toUtf8().size());
}

std::unique_ptr<QTimer> PrinterTestCase::acceptModalDialogLater(const std::function<bool(QWidget *)> &isTheDialog)
{
    // Lives as long as the caller keeps it, so it never answers a dialog of a later test.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(50);
    QTimer *ticking = timer.get();
    connect(ticking, &QTimer::timeout, this, [ticking, isTheDialog, deadline = QDeadlineTimer(10000)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && isTheDialog(modal)) {
            QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
            ticking->stop();
        } else if (deadline.hasExpired()) {
            // Never leave a test waiting in a dialog: cancel whatever dialog is open.
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        }
    });
    ticking->start();
    return timer;
}
