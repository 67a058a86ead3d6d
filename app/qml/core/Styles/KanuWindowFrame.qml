// Window frame of the Kanu kit: the inner-frame border around a black content area.
import QtQuick 2.4

Rectangle {
    id: frame

    property bool topVisible: true

    implicitWidth: 600
    implicitHeight: 400
    color: colourPalette.windowInnerFrame

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        anchors.topMargin: frame.topVisible ? 4 : 0
        color: colourPalette.windowBackground

        Rectangle {
            visible: frame.topVisible
            width: parent.width
            height: 1
            color: colourPalette.menuBarShadow
        }
        Rectangle {
            y: parent.height - 1
            width: parent.width
            height: 1
            color: colourPalette.windowInnerFrameHighlight
        }
    }
}
