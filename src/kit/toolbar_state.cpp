/*
 * Keeps one state object per main window for that window's toolbar. FrameToolbarState::of makes it
 * on first use and stores it as a named child of the frame, so later calls find the same object
 * again. The object docks the toolbar at one of four edges or moves it into a tool window beside
 * the frame. It remembers the wanted visibility across these moves: while floating, the toolbar
 * itself stays shown and the window carries the visibility. keepToolbarTextInStep ties the
 * application's toolbar-text setting to a toolbar's button style.
 */
#include "kit/toolbar_state.h"

#include "kit/uo_toolbarutil.h"
#include "runtime/application.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace kit {

namespace {

// The object name by which of() finds an existing state child among the frame's direct children.
constexpr const char *kStateName = "rt_toolbarstate";
// Dynamic property marking a toolbar whose style signal is already connected, so repeated calls
// connect only once.
constexpr const char *kTextInStepProperty = "rt_toolbartextinstep";

// dock() indexes this list directly by the alignment code, so the docked codes must be positions
// in this list, in this order.
constexpr Qt::ToolBarArea kAreas[] = {Qt::LeftToolBarArea, Qt::TopToolBarArea, Qt::RightToolBarArea,
                                      Qt::BottomToolBarArea};

// The frame toolbar: the one that carries our toolbar window class, else the frame's first toolbar.
QToolBar *findFrameToolbar(QMainWindow *frame)
{
    const auto toolbars = frame->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly);
    for (QToolBar *toolbar : toolbars) {
        // A toolbar with any non-empty window class wins, whatever the value; only direct children
        // are looked at.
        if (!toolbar->property(uo_toolbarutil::kWindowClassProperty).toString().isEmpty())
            return toolbar;
    }
    return toolbars.isEmpty() ? nullptr : toolbars.first();
}

// The floating toolbar's window: a tool window that the operator cannot close on its own.
class FloatingToolbarWindow : public QWidget {
public:
    // Owned by the frame; the hints give a title bar without a close button.
    explicit FloatingToolbarWindow(QWidget *frame)
        : QWidget(frame, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("floatingToolbar"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window takes the toolbar's own size and cannot be resized by hand.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

protected:
    // Every close request is refused; only dock() deletes the window, or the frame does when it
    // goes.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

} // namespace

FrameToolbarState *FrameToolbarState::of(QMainWindow *frame)
{
    if (!frame)
        return nullptr;
    // An existing state is reused; otherwise a new one is parented to the frame. The result is
    // null for a null frame or a frame without a toolbar.
    if (auto *state = frame->findChild<FrameToolbarState *>(QLatin1String(kStateName), Qt::FindDirectChildrenOnly))
        return state;
    QToolBar *toolbar = findFrameToolbar(frame);
    return toolbar ? new FrameToolbarState(frame, toolbar) : nullptr;
}

// Reads isHidden rather than isVisible, so the toolbar of a frame that is not shown yet still
// counts as visible.
FrameToolbarState::FrameToolbarState(QMainWindow *frame, QToolBar *toolbar)
    : QObject(frame), frame_(frame), toolbar_(toolbar), visible_(!toolbar->isHidden())
{
    setObjectName(QLatin1String(kStateName));
}

int FrameToolbarState::alignment() const
{
    // Floating is reported before the dock area is asked, because the toolbar is then not in any
    // area of the frame.
    if (floating_)
        return kFloating;
    if (!toolbar_)
        return kAlignTop;
    switch (frame_->toolBarArea(toolbar_)) {
    case Qt::LeftToolBarArea:
        return kAlignLeft;
    case Qt::RightToolBarArea:
        return kAlignRight;
    case Qt::BottomToolBarArea:
        return kAlignBottom;
    default:
        return kAlignTop;
    }
}

void FrameToolbarState::setAlignment(int alignment)
{
    // Codes outside the range are ignored, and so is every code when there is no toolbar.
    if (!toolbar_ || alignment < kAlignLeft || alignment > kFloating)
        return;
    if (alignment == kFloating)
        floatBesideFrame();
    else
        dock(alignment);
}

void FrameToolbarState::dock(int alignment)
{
    if (floating_) {
        // The toolbar is taken back before the window is deleted; otherwise it would be deleted
        // with its parent.
        toolbar_->setParent(frame_);
        delete floating_.data();
    } else {
        frame_->removeToolBar(toolbar_);
    }
    frame_->addToolBar(kAreas[alignment], toolbar_);
    // Reparenting hides a widget, and floating had forced the toolbar shown, so the stored
    // visibility is applied again.
    toolbar_->setVisible(visible_);
}

void FrameToolbarState::floatBesideFrame()
{
    if (floating_)
        return;
    frame_->removeToolBar(toolbar_);
    auto *window = new FloatingToolbarWindow(frame_);
    window->setWindowTitle(toolbar_->windowTitle());
    toolbar_->setParent(window);
    // Always horizontal in the window, whatever edge it was docked at.
    toolbar_->setOrientation(Qt::Horizontal);
    window->layout()->addWidget(toolbar_);
    // Shown again after the reparent hid it; from now on the window carries the visibility.
    toolbar_->setVisible(true);
    floating_ = window;

    // Right of the frame where the screen has room, else over the frame's work area below its menu.
    window->adjustSize();
    const QRect frameRect = frame_->frameGeometry();
    const QScreen *screen = frame_->screen() ? frame_->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : frameRect;
    QPoint at(frameRect.right() + 1, frameRect.top());
    // Example: a frame ending at x 799 on a screen with room up to 1919 puts a 300-wide window at
    // 800. A frame ending at 1799 gives 1800 + 300 > 1920, so the window goes 8 pixels in from the
    // frame's corner, below its menu.
    if (at.x() + window->width() > room.right() + 1) {
        const int menuHeight = frame_->menuWidget() ? frame_->menuWidget()->height() : 0;
        at = frame_->geometry().topLeft() + QPoint(8, menuHeight + 8);
    }
    window->move(at);
    window->setVisible(visible_);
}

void FrameToolbarState::setVisible(bool visible)
{
    // Stored even without a toolbar, so a later dock or float applies it.
    visible_ = visible;
    if (!toolbar_)
        return;
    if (floating_) {
        toolbar_->setVisible(true);
        floating_->setVisible(visible);
    } else {
        toolbar_->setVisible(visible);
    }
}

void keepToolbarTextInStep(QToolBar *toolbar)
{
    if (!toolbar)
        return;
    // Text counts as shown for every style except icon-only.
    auto follow = [](Qt::ToolButtonStyle style) { rt::application().setToolbarText(style != Qt::ToolButtonIconOnly); };
    if (!toolbar->property(kTextInStepProperty).toBool()) {
        toolbar->setProperty(kTextInStepProperty, true);
        QObject::connect(toolbar, &QToolBar::toolButtonStyleChanged, &rt::application(), follow);
    }
    // The current style is applied at once, not only on the next change.
    follow(toolbar->toolButtonStyle());
}

} // namespace kit
