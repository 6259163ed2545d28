// What the console keeps between runs, offscreen: the folders the save and
// open panels start in (the real Qt dialogs), the window's position, and the
// settings file in the XDG config folder.
#include <QtTest>

#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>

#include "app/custom_window.h"
#include "advanced_page/page_panels.h"
#include "console/console_settings.h"
#include "console/file_panels.h"
#include "console/my_view_controller.h"
#include "console/upgrade_workflow.h"

using namespace quarvel;

namespace {

// Runs `check` on the file dialog once it is open, then closes it with
// `accept` (a file of its folder) or rejects it.
void whenTheDialogOpens(std::function<void(QFileDialog&)> check, std::optional<QString> accept) {
    // The poll reschedules copies of itself; the original goes once the
    // dialog has been seen (a copy is running then, never the original).
    auto* poll = new std::function<void()>;
    *poll = [check = std::move(check), accept, poll] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            check(*dialog);
            if (accept) {
                dialog->selectFile(*accept);
                static_cast<QDialog*>(dialog)->accept();  // as its Save button does
            } else {
                dialog->reject();
            }
            delete poll;
            return;
        }
        QTimer::singleShot(20, *poll);
    };
    QTimer::singleShot(20, *poll);
}

}  // namespace

class ConsoleSettingsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString folder(const QString& name) {
        QDir().mkpath(dir.filePath(name));
        return dir.filePath(name);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        settings::useFile(dir.filePath(QStringLiteral("quarvel-console.conf")));
    }
    void cleanupTestCase() { settings::useFile(QString()); }

    // Without the seam, the settings live in the XDG config folder.
    void theFileIsInTheXdgConfigFolder() {
        settings::useFile(QString());
        settings::rememberCamera({QStringLiteral("0x1420000012090001"), QStringLiteral("Desk")});
        QSettings s(QStringLiteral("quarvel"), QStringLiteral("quarvel-console"));
        QCOMPARE(s.value(QStringLiteral("camera/name")).toString(), QStringLiteral("Desk"));
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
        QCOMPARE(s.fileName(), config + QStringLiteral("/quarvel/quarvel-console.conf"));
        settings::useFile(dir.filePath(QStringLiteral("quarvel-console.conf")));
    }

    // The save panel opens where the last picture or recording went, and
    // remembers where this one goes; a folder that has gone is not offered.
    void theSavePanelStartsInTheFolderLastUsed() {
        const QString pictures = folder(QStringLiteral("pictures")), movies = folder(QStringLiteral("movies"));
        settings::rememberFolder(settings::Panel::Save, pictures + QStringLiteral("/old.jpg"));
        QString openedIn;
        whenTheDialogOpens([&](QFileDialog& d) { openedIn = d.directory().absolutePath(); },
                           movies + QStringLiteral("/clip.mp4"));
        SavePanelRequest r{QStringLiteral("Save video"), QStringLiteral("Save the recording"),
                           QStringLiteral("clip"), {QStringLiteral("mp4")}};
        const std::optional<QString> chosen = runSavePanel(nullptr, r);
        QCOMPARE(openedIn, pictures);
        QVERIFY(chosen);
        QCOMPARE(QFileInfo(*chosen).absolutePath(), movies);
        QCOMPARE(settings::lastFolder(settings::Panel::Save), movies);

        QDir(movies).removeRecursively();
        QVERIFY(settings::lastFolder(settings::Panel::Save).isEmpty());
    }

    // Before any folder was used: pictures for a still, videos for a
    // recording, the home folder for the rest; not the working folder.
    void theFirstPanelsStartInTheUsersFolders() {
        const QByteArray home = qgetenv("HOME");
        const QString user = folder(QStringLiteral("home"));
        qputenv("HOME", user.toUtf8());
        const QString pictures = folder(QStringLiteral("home/Pictures")), videos = folder(QStringLiteral("home/Videos"));
        settings::useFile(dir.filePath(QStringLiteral("fresh.conf")));
        QString openedIn;
        auto seen = [&](QFileDialog& d) { openedIn = d.directory().absolutePath(); };
        whenTheDialogOpens(seen, std::nullopt);
        runSavePanel(nullptr, {QStringLiteral("Save picture"), QString(), QStringLiteral("capture"),
                               {QStringLiteral("jpg"), QStringLiteral("png")}});
        QCOMPARE(openedIn, pictures);
        whenTheDialogOpens(seen, std::nullopt);
        runSavePanel(nullptr, {QStringLiteral("Save video"), QString(), QStringLiteral("record"),
                               {QStringLiteral("mp4"), QStringLiteral("mkv")}});
        QCOMPARE(openedIn, videos);
        whenTheDialogOpens(seen, std::nullopt);
        runOpenPanel(nullptr, {QStringLiteral("Open firmware"), {QStringLiteral("img")}});
        QCOMPARE(openedIn, user);
        qputenv("HOME", home);
        settings::useFile(dir.filePath(QStringLiteral("quarvel-console.conf")));
    }

    // The upgrade's open panel likewise, on its own folder.
    void theOpenPanelStartsInTheFolderLastUsed() {
        const QString firmware = folder(QStringLiteral("firmware")), other = folder(QStringLiteral("other"));
        QFile image(firmware + QStringLiteral("/P8_V9.2.0.img"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.close();
        settings::rememberFolder(settings::Panel::Open, other);
        settings::rememberFolder(settings::Panel::Save, dir.path());

        MyViewController console;
        QString openedIn;
        whenTheDialogOpens([&](QFileDialog& d) { openedIn = d.directory().absolutePath(); }, std::nullopt);
        console.Confirm_Upgrade_File();
        QCOMPARE(openedIn, other);
        QCOMPARE(settings::lastFolder(settings::Panel::Open), other);  // cancelled: unchanged

        // A choice (here through the chooser's seam) is remembered.
        setUpgradeFileSeam([&] { return std::optional<QStringList>(QStringList{image.fileName()}); });
        console.Confirm_Upgrade_File();
        setUpgradeFileSeam(nullptr);
        QCOMPARE(settings::lastFolder(settings::Panel::Open), firmware);
        QCOMPARE(settings::lastFolder(settings::Panel::Save), QDir::cleanPath(dir.path()));
    }

    // The advanced page's profile panels, routed to the console's, open
    // where the last profile was saved or loaded, on a folder of their own.
    void theProfilePanelsStartInTheFolderOfTheLastProfile() {
        const QString profiles = folder(QStringLiteral("profiles")), pictures = folder(QStringLiteral("pictures2")),
                      elsewhere = folder(QStringLiteral("elsewhere"));
        settings::rememberFolder(settings::Panel::Profile, profiles + QStringLiteral("/desk.json"));
        settings::rememberFolder(settings::Panel::Save, pictures);
        routePagePanelsToConsole();
        QString openedIn;
        whenTheDialogOpens([&](QFileDialog& d) { openedIn = d.directory().absolutePath(); },
                           elsewhere + QStringLiteral("/room.json"));
        const std::optional<QString> chosen =
            pageFilePanel(nullptr, {PageFilePanel::Mode::Save, QStringLiteral("Save profile"), QStringLiteral("profile"),
                                    QStringLiteral("json")});
        setPagePanelHandler(nullptr);
        QCOMPARE(openedIn, profiles);
        QVERIFY(chosen);
        QCOMPARE(settings::lastFolder(settings::Panel::Profile), elsewhere);
        QCOMPARE(settings::lastFolder(settings::Panel::Save), pictures);  // the stills' folder untouched
    }

    // The window comes back where it was; a place off every screen now (a
    // monitor unplugged, a smaller screen) is moved onto the nearest one,
    // no further than it takes for the whole window to be on it.
    void theWindowComesBackWhereItWas() {
        CustomWindow w;
        w.resize(300, 200);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint inside = screen.topLeft() + QPoint(40, 30);
        w.move(inside);
        w.savePosition();
        QCOMPARE(settings::windowPosition(), std::optional<QPoint>(inside));

        CustomWindow again;
        again.restorePosition();
        QCOMPARE(again.pos(), inside);

        settings::rememberWindowPosition(screen.bottomRight() + QPoint(500, 500));
        CustomWindow lost;
        lost.resize(300, 200);
        lost.restorePosition();
        // (with room below its corner for a title bar still to come)
        QVERIFY(screen.contains(QRect(lost.pos(), lost.size().grownBy(QMargins(0, 32, 0, 0)))));
        QCOMPARE(lost.frameGeometry().right(), screen.right());

        settings::rememberWindowPosition(screen.topRight() + QPoint(-100, 40));
        CustomWindow half;
        half.resize(300, 200);
        half.restorePosition();
        QCOMPARE(half.pos(), screen.topRight() + QPoint(-299, 40));
    }
};

QTEST_MAIN(ConsoleSettingsTest)
#include "console_settings_test.moc"
