#include "app/SplashWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

TSplashWindow::TSplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(360, 180);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

void TSplashWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, QColor(32, 74, 135));
    gradient.setColorAt(1, QColor(52, 101, 164));
    painter.fillRect(area, gradient);
    painter.setPen(Qt::white);
    QFont title = font();
    title.setPointSize(title.pointSize() * 2 + 4);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(area.adjusted(0, 0, 0, -40), Qt::AlignCenter, QStringLiteral("Tarnwell"));
    QFont small = font();
    painter.setFont(small);
    painter.drawText(area.adjusted(0, 60, 0, 0), Qt::AlignCenter,
        QStringLiteral("ZIP archive manager %1").arg(QCoreApplication::applicationVersion()));
}

void TSplashWindow::mousePressEvent(QMouseEvent*)
{
    close();
}

void ShowSplashAgain(QWidget* parent)
{
    auto* splash = new TSplashWindow(parent);
    splash->setAttribute(Qt::WA_DeleteOnClose, true);
    splash->show();
    QTimer::singleShot(3000, splash, &QWidget::close);
}
