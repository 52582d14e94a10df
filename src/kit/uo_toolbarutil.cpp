/*
 * Adjusts the toolbar of one frame window. of_inittoolbar finds the frame's direct child toolbar
 * whose window class property equals is_toolclassname and keeps it in il_ptoolbar; the other calls
 * act on the toolbar only while that pointer is set. fn_toolbarsetfont stores a minimum label
 * width on the toolbar as a property, and fn_toolbarshowtext reads it back when labels are
 * switched on. An icon size above 16 that was given at init is put back on the buttons when labels
 * are switched off.
 */
#include "kit/uo_toolbarutil.h"

#include "runtime/fonts.h"

#include <QFontMetrics>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

// Returns a reference, so callers can set the one shared pointer. It starts null, and users such
// as the toolbar dialog check it before use.
uo_toolbarutil *&guo_toolbarutil()
{
    // Lives until the program ends; nothing replaces it once made.
    static uo_toolbarutil *object = nullptr;
    return object;
}

QString uo_toolbarutil::toolbarClassFor(int runtimeMajorVersion)
{
    // Example: version 12 gives "FNFIXEDBAR120".
    return QStringLiteral("FNFIXEDBAR%1").arg(runtimeMajorVersion * 10);
}

// Only forgets the toolbar; il_hframe and the icon size are kept.
void uo_toolbarutil::detach() { il_ptoolbar = nullptr; }

bool uo_toolbarutil::of_inittoolbar(QWidget *aw_frame, int ai_size)
{
    if (!aw_frame) {
        detach();
        return false;
    }
    // The frame is stored even when no toolbar is found on it.
    il_hframe = aw_frame;
    QToolBar *found = nullptr;
    const auto toolbars = aw_frame->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly);
    for (QToolBar *toolbar : toolbars) {
        if (toolbar->property(kWindowClassProperty).toString() == is_toolclassname) {
            found = toolbar;
            break;
        }
    }
    if (!found) {
        // The earlier frame's toolbar may be gone: never write into it again.
        detach();
        return false;
    }
    il_ptoolbar = found;
    // Sizes of 16 or less leave the earlier icon size and il_hbitmap as they were.
    if (ai_size > 16) {
        il_hbitmap = QSize(ai_size, ai_size);
        ii_iconsize = ai_size;
    }
    return true;
}

void uo_toolbarutil::of_settoolbarfont(const QString &as_fontname, int ai_fontsize, const QString &as_extent)
{
    if (il_ptoolbar)
        fn_toolbarsetfont(il_ptoolbar, as_fontname, ai_fontsize, il_hbitmap, as_extent);
}

void uo_toolbarutil::of_toolbarshowtext(bool ib_show)
{
    if (il_ptoolbar)
        fn_toolbarshowtext(il_ptoolbar, ib_show);
    // These steps run even without a toolbar; each one returns on its own when il_ptoolbar is
    // null.
    if (ib_show)
        of_displayseperator();
    else if (ii_iconsize > 16)
        of_adjusttoolbariconsize();
}

void uo_toolbarutil::of_displayseperator()
{
    if (!il_ptoolbar)
        return;
    // Searches all descendants. Each widget with a positive space property becomes a square space
    // * kLabelledSeparator on a side.
    const auto gaps = il_ptoolbar->findChildren<QWidget *>();
    for (QWidget *gap : gaps) {
        const int space = gap->property(kSpaceProperty).toInt();
        if (space > 0)
            gap->setFixedSize(space * kLabelledSeparator, space * kLabelledSeparator);
    }
}

void uo_toolbarutil::of_adjusttoolbariconsize()
{
    if (ii_iconsize <= 16 || !il_ptoolbar)
        return;
    const int size = ii_iconsize;
    il_ptoolbar->setIconSize(QSize(size, size));
    // Labels-off buttons: the icon with a raised edge, size + 7 wide and size + 6 high.
    const auto buttons = il_ptoolbar->findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        // Buttons without an action and separator buttons keep their size.
        if (button->defaultAction() && !button->defaultAction()->isSeparator()) {
            button->setMinimumSize(0, 0);
            // Example: an icon size of 24 gives buttons 31 wide and 30 high.
            button->setFixedSize(size + 7, size + 6);
        }
    }
}

void uo_toolbarutil::fn_toolbarsetfont(QToolBar *toolbar, const QString &fontname, int fontsize, QSize bitmap,
                                       const QString &str)
{
    const QFont font = rt::fontOfTextSize(fontname, fontsize);
    toolbar->setFont(font);
    // An invalid size leaves the toolbar's icon size unchanged.
    if (bitmap.isValid())
        toolbar->setIconSize(bitmap);
    // Every labelled button is at least as wide as the sample text.
    const QFontMetrics metrics(font);
    // Example: a sample text 40 pixels wide gives a minimum label width of 48.
    const int labelWidth = metrics.horizontalAdvance(str) + 8;
    const auto buttons = toolbar->findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        if (button->defaultAction())
            button->setFont(font);
    }
    // Kept for fn_toolbarshowtext. If this never ran, the property reads as 0 there and no minimum
    // width applies.
    toolbar->setProperty("rt_labelwidth", labelWidth);
}

void uo_toolbarutil::fn_toolbarshowtext(QToolBar *toolbar, bool bshow)
{
    toolbar->setToolButtonStyle(bshow ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    const int labelWidth = toolbar->property("rt_labelwidth").toInt();
    const auto buttons = toolbar->findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        if (!button->defaultAction())
            continue;
        // Labelled buttons size themselves to icon and label; unlabelled ones to the icon.
        button->setMinimumSize(0, 0);
        // Clears any fixed size set by of_adjusttoolbariconsize, so the style can size the button
        // again.
        button->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (bshow)
            button->setMinimumWidth(labelWidth);
    }
}
