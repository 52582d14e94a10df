// The suite's own fixtures, made as a test makes them, in a process of their own that a test then interrupts,
// terminates or kills:
//   kept_helper postgresql   the private data source on a private PostgreSQL server, the server then frozen
//   kept_helper display      a private X display with its window manager
// Prints "ready" once they are there, and waits to be ended.

#include "private_display.h"
#include "test_data_source.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QByteArray kind = argc == 2 ? QByteArray(argv[1]) : QByteArray();
    std::unique_ptr<TestDataSource> source;
    std::optional<PrivateDisplay> display;
    QString error;
    if (kind == "postgresql") {
        qputenv("FM_TEST_SOURCE", "postgresql");
        source = std::make_unique<TestDataSource>(TestDataSource::NoDatabase);
        if (!source->isValid() || !source->freezeServer(true))
            error = source->error();
    } else if (kind == "display") {
        display.emplace();
        display->start(true, error);
    } else {
        std::fprintf(stderr, "usage: kept_helper postgresql|display\n");
        return 2;
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
