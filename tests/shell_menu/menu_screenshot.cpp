// Grabs the frame's menu bar with each dropdown and cascade open and the toolbar with labels on and off,
// as a user sees them. Run under Xvfb (xvfb-run -a -s "-screen 0 1600x1000x24 -dpi 96"); PNGs go to argv[1].
#include "app/book.h"
#include "app/m_main.h"
#include "app/w_main1.h"
#include "app/window_classes.h"
#include "kit/pfc_picture_command_button.h"
#include "kit/uo_toolbarutil.h"
#include "runtime/fonts.h"
#include "runtime/registry.h"
#include "runtime/style.h"
#include "test_data_source.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QtTest>

namespace {
// The folder the PNGs are written to, set once in main before any shot is taken.
QString outDir;

void saveScreen(const QString &name)
{
    // Pending events are handled and 300 ms waited, so the popups and repaints are on screen
    // before the grab.
    QApplication::processEvents();
    QTest::qWait(300);
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    // Grabs a 1000 by 420 area from the top-left of the whole screen (window id 0). Open popups
    // are separate top-level windows, so they appear in the picture too.
    QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1000, 420).save(path);
    qInfo("wrote %s", qPrintable(path));
}

void showMenus(w_main1 *frame)
{
    QMenuBar *bar = frame->menuBar();
    struct Shot {
        const char *menu;
        const char *cascade;
        const char *highlight;
    };
    // Each entry names a dropdown, an optional cascade inside it and the item to highlight in the
    // last menu opened.
    const Shot shots[] = {
        {"m_file", nullptr, "m_退出系统"}, {"m_项目设置", "m_大学0", "m_大三"}, {"m_成绩计算", "m_大学", "m_毕业成绩"},
        {"m_工具", nullptr, "m_计算器"},   {"m_帮助", nullptr, "m_关于"},
    };
    for (const Shot &shot : shots) {
        auto *menu = frame->findChild<QMenu *>(QString::fromUtf8(shot.menu));
        bar->setActiveAction(menu->menuAction());
        QTest::qWait(200);
        QMenu *last = menu;
        if (shot.cascade) {
            auto *cascade = frame->findChild<QMenu *>(QString::fromUtf8(shot.cascade));
            menu->setActiveAction(cascade->menuAction());
            QTest::qWait(400);
            // If the cascade did not open while its item was active, it is popped up at the
            // top-right corner of that item.
            if (!cascade->isVisible())
                cascade->popup(menu->mapToGlobal(menu->actionGeometry(cascade->menuAction()).topRight()));
            QTest::qWait(200);
            last = cascade;
        }
        last->setActiveAction(frame->menu()->item(QString::fromUtf8(shot.highlight)));
        saveScreen(QStringLiteral("menu-") + QString::fromUtf8(shot.menu));
        // Every menu is hidden before the next entry, so each picture shows only one dropdown.
        for (QMenu *m : frame->findChildren<QMenu *>())
            m->hide();
        QTest::qWait(100);
    }
    // The toolbar is shot with labels off and then on, and is left with labels on.
    guo_toolbarutil()->of_toolbarshowtext(false);
    saveScreen(QStringLiteral("toolbar-labels-off"));
    guo_toolbarutil()->of_toolbarshowtext(true);
    saveScreen(QStringLiteral("toolbar-labels-on"));
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(outDir);
    rt::installFontSubstitutions();
    rt::installStyle();
    registerWindowClasses();
    TestDataSource data;

    // Drives the startup windows as each one is shown. It clicks the w_flash window, and clicks
    // the uo_3 login button of w_pwd after 200 ms. Once w_main1 is shown, it fills the screen,
    // takes the shots and triggers m_退出系统.
    QObject::connect(&rt::windows(), &rt::WindowRegistry::windowShown, &app, [](QWidget *w, const QString &cls) {
        if (cls == QLatin1String("w_flash")) {
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, 20));
        } else if (cls == QLatin1String("w_pwd")) {
            QTimer::singleShot(200, w, [w] {
                auto *login = w->findChild<pfc_picture_command_button *>(QStringLiteral("uo_3"));
                QTest::mouseClick(login->command_button(), Qt::LeftButton);
            });
        } else if (cls == QLatin1String("w_main1")) {
            QTimer::singleShot(500, w, [w] {
                auto *frame = static_cast<w_main1 *>(w);
                frame->setGeometry(frame->screen()->availableGeometry());
                QApplication::setActiveWindow(frame);
                showMenus(frame);
                frame->menu()->item(QStringLiteral("m_退出系统"))->trigger();
            });
        }
    });

    book program;
    program.create();
    // The program is opened with an empty string. If that fails, no event loop runs and the exit
    // status is 1.
    if (!program.open(QString()))
        return 1;
    // Runs until the program quits, and that status is what main returns.
    const int status = QApplication::exec();
    program.close();
    program.destroy();
    return status;
}
