#include "app/program.h"

#include "app/book.h"
#include "app/pictures.h"
#include "app/text_font.h"
#include "app/window_classes.h"
#include "runtime/accessibility.h"
#include "runtime/fonts.h"
#include "runtime/graphical_session.h"
#include "runtime/qt_translation.h"
#include "runtime/style.h"

#include <QApplication>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <string>

int runProgram(int argc, char *argv[])
{
    // Without a display Qt would end in an abort after a page about its plugins: one line says what is
    // missing instead.
    rt::catchBrokenPipes();
    rt::HeldDisplay display;
    if (const std::string problem = rt::graphicalSessionProblem(&display); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    // QApplication keeps its argument count and vector for its whole life.
    char programName[] = "fitmarkel";
    char *qtArgv[] = {argc > 0 ? argv[0] : programName, nullptr};
    int qtArgc = 1;
    QApplication qapp(qtArgc, qtArgv);
    display.release(); // Qt's own connection stands now
    // Qt scales large pictures and fills large areas on its global thread pool, a worker per core, and
    // each worker keeps its stack and a heap arena of its own for the rest of the run. The program's
    // pictures and windows are small: one worker is enough.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    rt::installQtTranslation();
    rt::installFontSubstitutions(installTextFont());
    rt::installAccessibleButtons();
    rt::installStyle();
    QApplication::setWindowIcon(pictures::appIcon());
    registerWindowClasses();

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    book app;
    app.create();
    if (!app.open(arguments.join(QLatin1Char(' ')))) {
        app.destroy();
        return 1;
    }
    int status = 0;
    const auto windows = QApplication::topLevelWidgets();
    const bool anyOpen = std::any_of(windows.begin(), windows.end(), [](QWidget *w) { return w->isVisible(); });
    if (anyOpen)
        status = qapp.exec();
    app.close();
    app.destroy();
    return status;
}
