// Every QML file of the program loads with its types and context properties and no warning, in
// English and in Japanese.
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

TEST(QmlLoadTest, EveryQmlFileLoadsWithoutWarnings)
{
    for (const char* locale : {"en_US.UTF-8", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(locale);
        // The window's settings and the runtime folder stay inside the test's own folder.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        environment.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        environment.insert(QStringLiteral("VNT_SHOW_DETAILS"), QStringLiteral("1"));
        const auto probe = testsupport::startProbe({QStringLiteral("--probe-qml-load")}, home.path(), environment);

        QStringList files;
        QStringList warnings;
        bool ended = false;
        for (QString line = testsupport::readProbeLine(*probe); !line.isEmpty();
             line = testsupport::readProbeLine(*probe)) {
            if (line.startsWith(QLatin1String("FILE ")))
                files.append(line.mid(5));
            else if (line.startsWith(QLatin1String("WARNING ")))
                warnings.append(line.mid(8));
            else if (line == QLatin1String("END"))
                ended = true;
        }
        ASSERT_TRUE(testsupport::waitForEnd(*probe));
        EXPECT_EQ(probe->exitCode(), 0);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
        // The main window first, then the rest of the three resource files.
        ASSERT_FALSE(files.isEmpty());
        EXPECT_EQ(files.front(), QStringLiteral("VNTCheckTool.qml"));
        for (const char* file : {"core/VNTTabPanel.qml", "core/WindowStateSaver.qml", "core/VNTMXFFileCheck.qml",
                                 "core/VNTMXFCheckLog.qml", "core/Styles/KanuButton.qml"})
            EXPECT_TRUE(files.contains(QLatin1String(file))) << file;
    }
}

} // namespace
