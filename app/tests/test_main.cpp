// Test runner of the program: offscreen platform, one application object, child-process probes.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "TestSupport.h"

// Qt 5.15's offscreen platform plugin never deletes the screen it creates, and Qt Quick keeps the
// images a window has shown (its pixmap store and the software renderer's textures) until exit.
// With the default fast unwinding a leak's stack ends at the first Qt frame, so the images are
// named by the Qt functions that allocate them. minizip keeps an entry's central header when writing
// the entry's local header fails, and no call of its frees it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libQt5Quick.so\n"
           "leak:QImageData::create\n"
           "leak:QPlatformIntegration::createPlatformPixmap\n"
           "leak:ExternalRefCountData::getAndRef\n"
           "leak:zipOpenNewFileInZip4_64\n";
}

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A probe draws as its environment says.
    if (const auto probe = testsupport::runProbe(argc, argv))
        return *probe;
    // The offscreen platform has no OpenGL; the tests' windows, and the probes' unless a test says
    // otherwise, draw in software.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
