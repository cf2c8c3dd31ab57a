#include "shell/gui/desktop_app.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPainter>
#include <QSocketNotifier>
#include <QSplashScreen>
#include <QTimer>
#include <clocale>
#include <cstdlib>
#include <iostream>

#include "shell/gui/main_window.h"
#include "shell/settings.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
}

// Ctrl+C and termination close the window as Exit does, so the settings are saved.
void CloseOnTerminate(QWidget& window) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        [[maybe_unused]] const ssize_t n = read(g_signalPipe[0], &byte, 1);
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The welcome window: shown for 1.5 s before the main window.
void ShowWelcome() {
    QPixmap picture(480, 240);
    picture.fill(QColor(20, 40, 70));
    QPainter p(&picture);
    p.setPen(Qt::white);
    QFont title("Verdana", 28, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(0, 50, 480, 60), Qt::AlignCenter, "ZAVO");
    p.setFont(QFont("Verdana", 12));
    p.drawText(QRect(0, 120, 480, 30), Qt::AlignCenter, "Ombrelle System Simulation");
    p.drawText(QRect(0, 160, 480, 30), Qt::AlignCenter, "vehicle dynamics driving simulator");
    p.end();
    QSplashScreen splash(picture);
    splash.show();
    QEventLoop wait;
    QTimer::singleShot(1500, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

// Raises the process priority where the system allows it.
void RaisePriority() {
    if (setpriority(PRIO_PROCESS, 0, -10) != 0)
        std::cerr << "zavo: Could not set Application Priority; running at normal priority\n";
}

// Asks a running simulator to come to the front; true when one answered.
bool BringRunningToFront(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(1000)) return false;
    socket.write("raise\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

}  // namespace

std::string InstanceName(const std::string& settingsPath) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(settingsPath), QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    return "zavo-" + std::to_string(getuid()) + "-" + hash.toStdString();
}

int RunDesktop(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName("zavo");
    // Numbers in files and dialogs are written the C way whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");

    CZAVODlg::Options options;
    options.settingsPath = ProfilePath();
    options.soundProgram =
        (QCoreApplication::applicationDirPath() + "/zavo-engine-sound").toStdString();

    const QString name = QString::fromStdString(InstanceName(options.settingsPath));
    if (BringRunningToFront(name)) return 0;
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(name)) {
        // A channel left behind by a simulator that did not end cleanly.
        QLocalServer::removeServer(name);
        server.listen(name);
    }

    {
        SettingsProfile profile(options.settingsPath);
        const int welcome = profile.readInt("Welcome", 2);
        if (welcome != 0) ShowWelcome();
    }
    RaisePriority();

    CZAVODlg window(options);
    QObject::connect(&server, &QLocalServer::newConnection, &window, [&server, &window] {
        while (QLocalSocket* peer = server.nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            window.showNormal();
            window.raise();
            window.activateWindow();
        }
    });
    CloseOnTerminate(window);
    window.initialise();
    window.show();
    return app.exec();
}
