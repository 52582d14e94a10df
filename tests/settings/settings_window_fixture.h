#pragma once
// The settings windows w_xm_dx1 to w_xm_dx4 driven over the real data source, SQLite and PostgreSQL
// alike, for the tests of the window and of its Save: a fresh database per test, the window opened as
// the program opens it, its radio buttons and Save clicked, the boxes it shows through the one seam and
// the rows it stores.
#include "kit/pfc_picture_command_button.h"
#include "runtime/accessibility.h"
#include "runtime/fonts.h"
#include "runtime/messagebox.h"
#include "runtime/transaction.h"
#include "settings/register.h"
#include "settings/w_xm_dx.h"
#include "statement_proxy.h"
#include "test_data_source.h"

#include <QApplication>
#include <QPointer>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace settings_test {

inline const QStringList kAllFlags = {"xm_t_m", "xm_1_m", "xm_5_m", "xm_l_m", "xm_z_m", "xm_w_m", "xm_t_w",
                                      "xm_8_w", "xm_5_w", "xm_l_w", "xm_z_w", "xm_y_w", "xm_w_w"};

inline bool onSqlite() { return TestDataSource::source() == TestDataSource::Source::SQLite; }

// A test class's part that drives the window: startTestCase(), startTest() and endTest() from its
// initTestCase(), init() and cleanup().
class SettingsWindowFixture {
protected:
    void startTestCase()
    {
        rt::installFontSubstitutions();
        rt::installAccessibleButtons();
        settings::registerWindows();
    }
    // A database with the program's tables and no settings row, sqlca connected to it, boxes recorded.
    void startTest()
    {
        source = std::make_unique<TestDataSource>(TestDataSource::SchemaOnly);
        QVERIFY2(source->isValid(), qPrintable(source->error()));
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        boxes = std::make_unique<rt::MessageBoxRecorder>();
    }
    void endTest()
    {
        delete window.data();
        boxes.reset();
        TestDataSource::disconnectSqlca();
        source.reset();
    }

    w_xm_dx *openWindow(const char *className, std::unique_ptr<d_xmsz> form = nullptr)
    {
        window = new w_xm_dx(*settings::variantOf(QLatin1String(className)), nullptr, std::move(form));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->openEvent();
        window->show();
        QApplication::setActiveWindow(window);
        if (!QTest::qWaitForWindowActive(window))
            qWarning("window not active");
        return window;
    }
    QRadioButton *rb(const QString &name) const { return window->findChild<QRadioButton *>(name); }
    void clickRadio(const QString &name)
    {
        QRadioButton *b = rb(name);
        QVERIFY2(b, qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }
    // Clicks Save and waits until its clicked has run.
    void clickSave()
    {
        QSignalSpy done(window->cb_1(), &pfc_picture_command_button::clicked);
        QTest::mouseClick(window->cb_1()->command_button(), Qt::LeftButton);
        QTRY_COMPARE(done.count(), 1);
    }
    // The `count`-th box, the last, is the one of a save that stored nothing: "保存失败！", and on its
    // next line the driver's own text (containing `reason`) when the data source refused it.
    void verifySaveFailedBox(int count, const QString &reason = {})
    {
        QCOMPARE(boxes->count(), count);
        QCOMPARE(boxes->last().title, QStringLiteral("注意"));
        QCOMPARE(boxes->last().icon, rt::Icon::Exclamation);
        if (reason.isEmpty()) {
            QCOMPARE(boxes->last().text, QStringLiteral("保存失败！"));
            return;
        }
        const QString text = boxes->last().text;
        QVERIFY2(text.startsWith(QStringLiteral("保存失败！\n")) && text.contains(reason, Qt::CaseInsensitive),
                 qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("QODBC")), qPrintable(text));
    }
    // The last box says its cause (a lost connection, a lock) once, in the driver's words alone: not
    // what psqlODBC was doing meanwhile ("Error while preparing parameters"), not libpq's echo of the
    // statement.
    void verifyCauseSaidOnce()
    {
        const QString text = boxes->last().text;
        QVERIFY2(!text.contains(QLatin1String("Error while")) && !text.contains(QLatin1String("LINE ")),
                 qPrintable(text));
        const QStringList lines = text.split(QLatin1Char('\n'));
        QVERIFY2(QSet<QString>(lines.begin(), lines.end()).size() == lines.size(), qPrintable(text));
    }
    QStringList checkedItems() const
    {
        QStringList on;
        for (const settings::ItemRadio &item : settings::kItemRadios)
            if (rb(QLatin1String(item.radio))->isChecked())
                on << QLatin1String(item.radio);
        return on;
    }
    QString stored(const QString &nj, const QString &column)
    {
        const QVariant v = source->scalar(QStringLiteral("SELECT %1 FROM xmsz WHERE nj = ?").arg(column), {nj});
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }
    // The thirteen stored flags as "1"/"0" for the columns named in `on`.
    void verifyStored(const QString &nj, const QStringList &on)
    {
        for (const QString &c : kAllFlags)
            QCOMPARE(stored(nj, c), on.contains(c) ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void seed(const QString &nj, const QStringList &on, const QString &extraColumns = {},
              const QString &extraValues = {})
    {
        QStringList values;
        for (const QString &c : kAllFlags)
            values << (on.contains(c) ? QStringLiteral("'1'") : QStringLiteral("'0'"));
        QVERIFY2(source->exec(QStringLiteral("INSERT INTO xmsz (nj, %1%2) VALUES ('%3', %4%5)")
                                  .arg(kAllFlags.join(QStringLiteral(", ")), extraColumns, nj,
                                       values.join(QStringLiteral(", ")), extraValues)),
                 qPrintable(source->error()));
    }
    // Starts `proxy` and connects sqlca again through it.
    void connectSqlcaThrough(StatementProxy &proxy)
    {
        QVERIFY2(proxy.start(), qPrintable(proxy.error()));
        rt::Transaction &sqlca = rt::sqlca();
        sqlca.disconnect();
        sqlca.DBParm = QStringLiteral("ConnectString='DSN=vemka;PWD=pelvok3864;Port=%1'").arg(proxy.port());
        QVERIFY2(sqlca.connect() == 0, qPrintable(sqlca.SQLErrText));
    }

    std::unique_ptr<TestDataSource> source;
    std::unique_ptr<rt::MessageBoxRecorder> boxes;
    QPointer<w_xm_dx> window;
};

} // namespace settings_test
