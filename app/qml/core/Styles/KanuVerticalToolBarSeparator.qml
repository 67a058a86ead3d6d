// Vertical separator between tool-bar groups: a shadow line and a highlight line.
import QtQuick 2.4

Item {
    implicitWidth: 2
    implicitHeight: 26

    Rectangle {
        width: 1
        height: parent.height
        color: colourPalette.paneShadow
    }
    Rectangle {
        x: 1
        width: 1
        height: parent.height
        color: colourPalette.paneHighlight
    }
}
