// The program's application object.
#include "startup/VNTApplication.h"

#include <QFile>
#include <QFileOpenEvent>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QQuickWindow>

#include <utility>

#include "check/LocalPath.h"
#include "startup/ProgramStartup.h"

VNTApplication::VNTApplication(int& argc, char** argv) : QApplication(argc, argv), startupTimer(this)
{
    connect(&splashScreen, &SplashScreen::visibleChanged, this, &VNTApplication::splashVisibleChanged);

    QPixmap pixmap(QStringLiteral(":/icon/splash.png"));
    splashScreen.setPixmap(pixmap);
    splashScreen.show();
    processEvents();

    // Qt's catalogues translate the labels of Qt's own dialogs; the program's, installed last, is
    // searched first. Installed even without a catalogue: the texts then stay in English.
    const QString localeName = QLocale::system().name();
    for (const char* catalogue : program::qtCatalogues) {
        auto* qtTranslator = new QTranslator(this);
        if (program::loadQtTranslation(*qtTranslator, QString::fromLatin1(catalogue), localeName))
            installTranslator(qtTranslator);
        else
            delete qtTranslator;
    }
    program::loadUserInterfaceTranslation(translator, localeName);
    installTranslator(&translator);

    if (!pixmap.isNull()) {
        drawSplashText(pixmap);
        splashScreen.setPixmap(pixmap);
        processEvents();
    }

    // The command line as the bytes given (QApplication has taken out its own options):
    // QCoreApplication::arguments() replaces what the locale cannot decode.
    QList<QByteArray> paths;
    for (int i = 1; i < argc; ++i)
        paths.append(QByteArray(argv[i]));
    openPaths(localpath::currentFolder(), paths);

    connect(&startupTimer, &QTimer::timeout, this, &VNTApplication::onStartedUp);
    startupTimer.setSingleShot(true);
    startupTimer.setInterval(1);
    startupTimer.start();
}

// The splash image is 400 x 225; the lines sit in its lower part, sized in points of 1/72 inch.
void VNTApplication::drawSplashText(QPixmap& pixmap)
{
    QPainter painter(&pixmap);
    painter.setPen(QColor(220, 220, 220, 255));
    const int dpi = painter.device()->physicalDpiY();
    const float scale = dpi > 0 ? 72.0f / static_cast<float>(dpi) : 1.0f;

    const QFont versionFont = getFont(program::sansFamily, 14, scale);
    painter.setFont(versionFont);
    painter.drawText(20, QFontMetrics(versionFont).ascent() + 137, tr("Version %1").arg(QLatin1String(program::version)));

    const QFont copyrightFont = getFont(program::sansFamily, 11, scale);
    painter.setFont(copyrightFont);
    painter.drawText(20, QFontMetrics(copyrightFont).ascent() + 202, QString::fromUtf8(program::copyright));
}

QFont VNTApplication::getFont(const char* family, int pointSize, float scale)
{
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(static_cast<double>(pointSize) * static_cast<double>(scale));
    return font;
}

bool VNTApplication::isSplashVisible() const
{
    return splashScreen.isVisible();
}

void VNTApplication::setSplashVisible(bool visible)
{
    if (!visible) {
        splashScreen.finish(nullptr);
        return;
    }
    if (const auto* window = qobject_cast<QQuickWindow*>(applicationWindow)) {
        splashScreen.move(window->x() + window->width() / 2 - splashScreen.width() / 2,
                          window->y() + window->height() / 2 - splashScreen.height() / 2);
    }
    splashScreen.show();
}

void VNTApplication::onStartedUp()
{
    startedUp = true;
    const QList<QUrl> urls = std::exchange(pendingUrls, {});
    for (const QUrl& url : urls)
        emit openFile(url);
}

void VNTApplication::handleArguments(const QString& currentDirectory, const QStringList& args)
{
    QList<QByteArray> paths;
    for (int i = 1; i < args.size(); ++i)
        paths.append(QFile::encodeName(args.at(i)));
    openPaths(QFile::encodeName(currentDirectory), paths);
}

void VNTApplication::openPaths(const QByteArray& currentDirectory, const QList<QByteArray>& paths)
{
    for (const QByteArray& path : paths)
        requestOpen(localpath::toUrl(localpath::absolute(currentDirectory, path)));
}

void VNTApplication::requestOpen(const QUrl& url)
{
    if (startedUp)
        emit openFile(url);
    else
        pendingUrls.append(url);
}

// The desktop's request to open a file; Linux desktops do not send it, but it is honoured.
bool VNTApplication::event(QEvent* event)
{
    if (event->type() != QEvent::FileOpen)
        return QApplication::event(event);
    requestOpen(static_cast<QFileOpenEvent*>(event)->url());
    return true;
}
