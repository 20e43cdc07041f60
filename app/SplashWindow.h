// The window shown while the program starts, and again from the Help menu.
#pragma once

#include <QWidget>

class TSplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit TSplashWindow(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// Shows the splash window over parent until it is clicked or a few seconds have passed.
void ShowSplashAgain(QWidget* parent);
