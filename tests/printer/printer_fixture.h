#pragma once

// What the printer tests share: a private CUPS scheduler with the test queues, whose printers print to
// file:///dev/null, the user's options file in its private home, and the system services with some answers
// replaced. A test case derives from PrinterTestCase, which starts the scheduler and its queues for it; each test
// starts without options of the user's own.

#include "cups_scheduler.h"

#include "printer/cups_platform.h"
#include "printer/n_printer.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTimer;
class QWidget;

using printer::n_printer;

inline const QString kAlpha = QStringLiteral("fm_alpha"); // generic driver, custom sizes
inline const QString kBeta = QStringLiteral("fm_beta");   // generic driver, not shared
inline const QString kRaw = QStringLiteral("fm_raw");     // raw queue: no driver, no paper of its own
// Photo driver: 3.5 x 5 in by default, 4 x 6 in, A4 and letter, no custom sizes; two trays, duplex, colour.
inline const QString kPhoto = QStringLiteral("fm_photo");
inline const QString kGroup = QStringLiteral("fm_class"); // class of fm_alpha and fm_beta
inline const QString kGeneric = QStringLiteral("Generic PostScript Printer");
inline const QString kNullDevice = QStringLiteral("file:///dev/null");

constexpr qint64 kLocal = n_printer::printer_attribute_local;
constexpr qint64 kShared = n_printer::printer_attribute_shared;
constexpr qint64 kIsDefault = n_printer::printer_attribute_default;

// The system services with some answers replaced, to show what the object does with them.
class TestPlatform : public printer::CupsPlatform {
public:
    std::uint32_t extraAttributes = 0;
    bool documentReadFails = false;
    std::function<bool(printer::PrintDlg &)> printDialog;
    std::function<bool(printer::PageSetupDlg &)> pageDialog;
    std::optional<QString> deviceEntry;
    bool setPrinterFails = false;
    // Run once, right after a printer was opened or its document settings were read.
    std::function<void()> afterOpen;
    std::function<void()> afterDocumentRead;
    // Run once, between a write of the user's options file and the read-back of the change.
    std::function<void()> optionsWritten;
    // How long a call waits for the scheduler at most; the program's own time when unset.
    std::optional<std::chrono::milliseconds> schedulerWait;

    std::unique_ptr<printer::PrinterHandle> openPrinter(const QString &name) override
    {
        auto handle = CupsPlatform::openPrinter(name);
        if (const auto hook = std::exchange(afterOpen, nullptr))
            hook();
        return handle;
    }

    printer::SetPrinterResult setPrinter(printer::PrinterHandle &handle, const printer::PrinterInfo2 &info) override
    {
        return setPrinterFails ? printer::SetPrinterResult::Refused : CupsPlatform::setPrinter(handle, info);
    }

    QString profileString(const QString &section, const QString &key, const QString &defaultText) override
    {
        return deviceEntry ? *deviceEntry : CupsPlatform::profileString(section, key, defaultText);
    }

    std::optional<printer::PrinterInfo2> getPrinter(printer::PrinterHandle &handle) override
    {
        auto info = CupsPlatform::getPrinter(handle);
        if (info)
            info->attributes |= extraAttributes;
        return info;
    }
    std::optional<printer::DevMode> storedSettings(printer::PrinterHandle &handle) override
    {
        if (documentReadFails)
            return std::nullopt;
        auto devMode = CupsPlatform::storedSettings(handle);
        if (const auto hook = std::exchange(afterDocumentRead, nullptr))
            hook();
        return devMode;
    }
    std::chrono::milliseconds schedulerTime() const override
    {
        return schedulerWait ? *schedulerWait : CupsPlatform::schedulerTime();
    }
    void userOptionsWritten() override
    {
        if (const auto hook = std::exchange(optionsWritten, nullptr))
            hook();
    }
    bool printDlg(printer::PrintDlg &record) override
    {
        return printDialog ? printDialog(record) : CupsPlatform::printDlg(record);
    }
    bool pageSetupDlg(printer::PageSetupDlg &record) override
    {
        return pageDialog ? pageDialog(record) : CupsPlatform::pageSetupDlg(record);
    }
};

// A dialog's whole record: the paper and orientation given, one copy, grey, one-sided, uncollated.
printer::DevMode devMode(std::uint16_t paper, std::uint16_t width, std::uint16_t length, std::uint16_t orientation);

// A dialog that closes with OK on the given printer and settings.
std::function<bool(printer::PrintDlg &)> choosing(std::optional<QString> name, std::optional<printer::DevMode> mode);

// Restores an environment variable's absence at the end of a test.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char *name, const QByteArray &value) : name_(name) { qputenv(name, value); }
    ~EnvironmentVariable() { qunsetenv(name_); }
    EnvironmentVariable(const EnvironmentVariable &) = delete;
    EnvironmentVariable &operator=(const EnvironmentVariable &) = delete;

private:
    const char *name_;
};

// A call given a time ends within it, and what is still under way in it a fraction of a second after.
constexpr qint64 kAfterTheTimeMs = 1000;

// A printer's paper, orientation and duplex as the object reads them: "9 2100x2970 portrait one-sided".
QString settingsOf(const QString &name);

// A user's options file as one may find it: a comment, a blank line, another printer's options, an instance.
inline const QString kHandWritten = QStringLiteral("# kept by hand\n"
                                                   "\n"
                                                   "Default fm_alpha sides=two-sided-long-edge\n"
                                                   "Dest fm_beta  job-sheets=none,none   print-quality=5\n"
                                                   "Dest fm_alpha/draft print-quality=3 job-name=\"a \\\"b\\\"\"\n");

// A call of the object, with its result as text.
using Change = std::function<QString(n_printer &)>;
Q_DECLARE_METATYPE(Change)

class PrinterTestCase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

protected:
    QString userOptions() const;
    void writeUserOptions(const QString &text);
    QString optionsCupsReads(const QString &home);
    QString optionsOfDestination(const QString &name);
    void writeOptionsInPlace(const QString &text);
    std::unique_ptr<QTimer> acceptModalDialogLater(const std::function<bool(QWidget *)> &isTheDialog);

    CupsScheduler cups_;
};
