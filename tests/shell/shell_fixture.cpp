#include "shell_fixture.h"

#include "app/m_main.h"
#include "app/register.h"
#include "app/w_main1.h"
#include "kit/pfc_picture_command_button.h"
#include "runtime/application.h"
#include "runtime/fonts.h"
#include "runtime/registry.h"
#include "stub_windows.h"
#include "test_data_source.h"

#include <QtTest>

namespace shell_test {

namespace {
const QStringList kStandIns{QStringLiteral("w_xm_dx1"), QStringLiteral("w_jsq_dx1"), QStringLiteral("w_jsq_by"),
                            QStringLiteral("w_genapp_toolbars")};
} // namespace

Shell::Shell(const std::function<void(const QString &)> &made)
{
    rt::installFontSubstitutions();
    data_ = std::make_unique<TestDataSource>();
    connected_ = TestDataSource::connectSqlca();
    rt::application().toolbarUserControl = false;
    app::registerWindows();
    registerStubWindows(kStandIns, made);
    registerStubMainWindow(QStringLiteral("w_4"));
    recorder_ = QObject::connect(&rt::windows(), &rt::WindowRegistry::windowShown,
                                 [this](QWidget *w, const QString &cls) {
                                     opened.append(Opened{cls, w->parentWidget()});
                                     if (kStandIns.contains(cls))
                                         w->close();
                                 });
}

Shell::~Shell()
{
    // The connection goes first because its lambda captures `this`, and it must not run once the
    // Shell is gone.
    QObject::disconnect(recorder_);
    deleteRegisteredWindows();
    TestDataSource::disconnectSqlca();
}

w_main1 *frame() { return qobject_cast<w_main1 *>(rt::windows().window(QStringLiteral("w_main1"))); }

QWidget *startWindow() { return rt::windows().window(QStringLiteral("w_pwd")); }

QAction *item(const QString &name) { return frame()->menu()->item(name); }

void login()
{
    if (!startWindow())
        QCOMPARE(rt::windows().open(QStringLiteral("w_pwd")), 1);
    auto *button = startWindow()->findChild<pfc_picture_command_button *>(QStringLiteral("uo_3"));
    QVERIFY(button);
    QTest::mouseClick(button->command_button(), Qt::LeftButton);
    // QTRY waits for login to finish, which means a frame is registered and the start window has
    // gone.
    QTRY_VERIFY(frame() && !startWindow());
}

} // namespace shell_test
