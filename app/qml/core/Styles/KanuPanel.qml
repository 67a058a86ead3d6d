// Panel of the Kanu kit: a pane with a 1-pixel bevel, raised or lowered.
import QtQuick 2.4

Rectangle {
    property bool lowered: false

    implicitWidth: 100
    implicitHeight: 60
    color: colourPalette.paneBody

    Rectangle {
        width: parent.width
        height: 1
        color: parent.lowered ? colourPalette.paneShadow : colourPalette.paneHighlight
    }
    Rectangle {
        width: 1
        height: parent.height
        color: parent.lowered ? colourPalette.paneShadow : colourPalette.paneHighlight
    }
    Rectangle {
        y: parent.height - 1
        width: parent.width
        height: 1
        color: parent.lowered ? colourPalette.paneHighlight : colourPalette.paneShadow
    }
    Rectangle {
        x: parent.width - 1
        width: 1
        height: parent.height
        color: parent.lowered ? colourPalette.paneHighlight : colourPalette.paneShadow
    }
}
