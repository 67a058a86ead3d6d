// The start-up splash screen.
#include "startup/SplashScreen.h"

#include <QEvent>

// Keeps the splash above other windows and turns its show and hide events into visibleChanged, so
// closing on lost activation is reported too.
SplashScreen::SplashScreen() : QSplashScreen(QPixmap(), Qt::WindowFlags())
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
}

bool SplashScreen::event(QEvent* event)
{
    // Given a null window, finish has nothing to wait for and closes the splash at once.
    if (event->type() == QEvent::WindowDeactivate)
        finish(nullptr);
    return QSplashScreen::event(event);
}

void SplashScreen::showEvent(QShowEvent* event)
{
    QSplashScreen::showEvent(event);
    emit visibleChanged();
}

void SplashScreen::hideEvent(QHideEvent* event)
{
    QSplashScreen::hideEvent(event);
    emit visibleChanged();
}
