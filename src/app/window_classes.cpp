/*
 * Fills the runtime's window registry from every module's registration, app first and printer
 * last, before any window opens.
 */
#include "app/window_classes.h"

#include "app/register.h"
#include "kit/register.h"
#include "printer/register.h"
#include "score/register.h"
#include "settings/register.h"
#include "tools/register.h"

void registerWindowClasses()
{
    app::registerWindows();
    kit::registerWindows();
    settings::registerWindows();
    score::registerWindows();
    tools::registerWindows();
    printer::registerWindows();
}
