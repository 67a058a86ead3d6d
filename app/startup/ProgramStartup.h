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

// Loads "vnt_<localeName>" from the resource root with Qt's fallback (ja_JP finds vnt_ja.qm);
// false when no catalogue matches, which leaves the English source texts.
bool loadUserInterfaceTranslation(QTranslator& translator, const QString& localeName);

// The meta types that queued signals and QML carry, and the QML types of the module
// "vantrelValidatorLib" 1.0.
void registerTypes();

// The folder of the installed data files (help), beside the program's bin folder.
[[nodiscard]] QUrl dataFolderUrl();

// true exactly when VNT_SHOW_DETAILS is "1".
[[nodiscard]] bool showDetailsPanel();

// applicationDirPath, application, VNT_VERSION, VNT_COPYRIGHT and showDetailsPanel.
void publishContextProperties(QQmlContext& context, QObject* application);

// Loads the main window; false (and a log line) when the file gave no root object.
[[nodiscard]] bool loadMainWindow(QQmlApplicationEngine& engine, const QUrl& url);

} // namespace program
