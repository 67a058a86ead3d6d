// The program's fixed names and the steps of its start-up that main runs in order.
#pragma once

#include <QString>
#include <QUrl>

class QObject;
class QQmlApplicationEngine;
class QQmlContext;
class QTranslator;

namespace program {

constexpr char version[] = "1.1.2.51";
constexpr char copyright[] = "Copyright (C) Tamo Corporation. All rights reserved.";
constexpr char organizationName[] = "Tamo";
constexpr char organizationDomain[] = "tamo.example";
constexpr char applicationName[] = "Dravik/Zorv Vantrel";
constexpr char qmlModule[] = "vantrelValidatorLib";
constexpr char mainWindowUrl[] = "qrc:/VNTCheckTool.qml";

// The faces named Arial (splash screen, reports by default) and Times New Roman (the English report)
// on macOS and Windows. Elsewhere the Liberation faces installed with the program stand in for
// them: they have the same metrics, which the layouts are sized for.
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
constexpr char sansFamily[] = "Arial";
constexpr char serifFamily[] = "Times New Roman";
#else
constexpr char sansFamily[] = "Liberation Sans";
constexpr char serifFamily[] = "Liberation Serif";
#endif
// The face of a report's Japanese text where its own family has none. Its character map gives
// 日, 音 and 目 only their unified ideographs, so a PDF reader extracts the characters written
// (a map that also lists the look-alike Kangxi radicals lets the reader take those instead).
constexpr char japaneseFamily[] = "IPAPGothic";

// Loads "vnt_<localeName>" from the resource root with Qt's fallback (ja_JP finds vnt_ja.qm). A
// locale without a catalogue of its own (C, de_DE) has the English interface and gets vnt_en.qm for
// its plural forms. false when not even that loads, which leaves the English source texts.
bool loadUserInterfaceTranslation(QTranslator& translator, const QString& localeName);

// Qt's own catalogues that translate the labels of Qt's dialogs and controls: "qt" (Qt's base
// modules, the file dialog among them) and "qtquickcontrols" (Quick Controls and Dialogs).
constexpr const char* qtCatalogues[] = {"qt", "qtquickcontrols"};

// Loads Qt's catalogue "<catalogue>_<localeName>" from Qt's translations folder with the same
// fallback; false when Qt has none for the locale.
bool loadQtTranslation(QTranslator& translator, const QString& catalogue, const QString& localeName);

// Until endDisplayWatch: when Qt can open no display (no platform plugin could be initialised),
// the process ends with exit code 1 after a line on standard error saying so, in place of Qt's
// abort. Qt's messages of that time are held back and logged after that line, or at
// endDisplayWatch. Call before the application object is made.
void watchForMissingDisplay();
void endDisplayWatch();

// From here on, Qt's line about the focus the display refused to a window it had not mapped is
// dropped; every other message goes to the handler before. Qt's X11 plugin gives a modal window
// the focus once the display reports it mapped, also when the window was hidden in between (the
// folder walk's progress dialog, when the walk ends at once): the display answers BadMatch, and
// the focus stays where it was.
void ignoreRefusedFocus();

// The meta types that queued signals and QML carry, and the QML types of the module
// "vantrelValidatorLib" 1.0.
void registerTypes();

// The folder of the installed data files (help), beside the program's bin folder.
[[nodiscard]] QUrl dataFolderUrl();

// true exactly when VNT_SHOW_DETAILS is "1".
[[nodiscard]] bool showDetailsPanel();

// applicationDirPath, application, VNT_VERSION, VNT_COPYRIGHT and showDetailsPanel.
void publishContextProperties(QQmlContext& context, QObject* application);

// Qt Quick draws with OpenGL unless QT_QUICK_BACKEND names another backend. Where no OpenGL
// context can be made current (a virtual machine, a remote display, the offscreen platform) it
// draws in software instead. Call before the first Qt Quick window is made.
void chooseSceneGraphBackend();

// Loads the main window; false (and a log line) when the file gave no root object.
[[nodiscard]] bool loadMainWindow(QQmlApplicationEngine& engine, const QUrl& url);

// After loadMainWindow: false (and a log line) when there is no screen or the root object is no
// window. A scene graph that cannot draw the window later ends the event loop with exit code 1
// after a log line.
[[nodiscard]] bool watchMainWindow(QQmlApplicationEngine& engine);

} // namespace program
