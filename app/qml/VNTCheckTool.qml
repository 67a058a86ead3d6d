// Main window of VantrelApp (start-up frame).
import QtQuick 2.15
import QtQuick.Window 2.15
import vantrelValidatorLib 1.0

Window {
    id: mainWindow
    title: qsTr("Dravik/Zorv Vantrel")
    width: 1024
    height: 640
    visible: true

    Component.onCompleted: {
        application.applicationWindow = mainWindow
        application.splashVisible = false
    }
}
