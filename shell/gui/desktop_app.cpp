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
volatile sig_atomic_t g_terminating = 0;

// Seconds a requested close may take before the process ends without it.
constexpr unsigned kCloseGraceSeconds = 5;

void EndNow(int) {
    _exit(128 + SIGTERM);
}

// The first signal asks the window to close (settings saved); before the window
// listens, on a second signal, or when the close hangs, the process ends at once.
void OnTerminate(int signal) {
    if (g_signalPipe[1] < 0 || g_terminating) _exit(128 + signal);
    g_terminating = 1;
    alarm(kCloseGraceSeconds);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
}

void InstallTerminateHandlers() {
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction alarmAction {};
    alarmAction.sa_handler = EndNow;
    sigemptyset(&alarmAction.sa_mask);
    sigaction(SIGALRM, &alarmAction, nullptr);
}

// Ctrl+C and termination close the window as Exit does, so the settings are saved.
void CloseOnTerminate(QWidget& window) {
    int pipe[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipe) != 0) return;
    g_signalPipe[0] = pipe[0];
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        [[maybe_unused]] const ssize_t n = read(g_signalPipe[0], &byte, 1);
        window.close();
        QCoreApplication::quit();
    });
    g_signalPipe[1] = pipe[1];
}

const char kUsage[] =
    "Usage: zavo [--headless [options]]\n"
    "\n"
    "The ZAVO driving simulator. Without options it opens its window; with\n"
    "--headless it runs without one (\"zavo --headless --help\" lists its options).\n"
    "\n"
    "  --help, -h   show this text\n"
    "  --version    show the version\n"
    "\n"
    "Settings are kept in $ZAVO_SETTINGS, else in zavo.ini of the user's\n"
    "configuration folder.\n";

// --help and --version are answered without a display.
bool AnswerInformationOptions(int argc, char** argv, int& status) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            status = 0;
            return true;
        }
        if (arg == "--version") {
            PrintVersion(std::cout);
            status = 0;
            return true;
        }
    }
    return false;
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
    if (int status = 0; AnswerInformationOptions(argc, argv, status)) return status;
    // Until the window listens for it, a termination request ends the process at once.
    InstallTerminateHandlers();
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
