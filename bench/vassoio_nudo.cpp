// The reference for the tray app's launch and memory: a bare Qt Widgets program that shows one
// tray icon and nothing else. It prints "vassoio <ms since 1970>" once the tray has embedded the
// icon (polled like the app's test channel does), then idles until terminated.
// With --pronto it only waits up to 10 s for a tray to exist (exit 0) or not (exit 1).
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--pronto") == 0) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (QSystemTrayIcon::isSystemTrayAvailable()) return 0;
            QThread::msleep(50);
        }
        return 1;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap p(22, 22);
    p.fill(Qt::transparent);
    {
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setBrush(QColor(0x34, 0xC7, 0x59));
        g.setPen(Qt::NoPen);
        g.drawEllipse(2, 2, 18, 18);
    }
    QSystemTrayIcon icona{QIcon(p)};
    icona.show();
    QTimer controllo;
    controllo.setInterval(20);
    QObject::connect(&controllo, &QTimer::timeout, [&] {
        const QRect r = icona.geometry();
        if (r.isValid() && !r.isEmpty()) {
            std::printf("vassoio %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
            controllo.stop();
        }
    });
    controllo.start();
    return QApplication::exec();
}
