// Progress bar of the Kanu kit: a tiled track and a tiled indicator inside a lowered 1-pixel border.
import QtQuick 2.4

Rectangle {
    id: bar

    property int minimumValue: 0
    property int maximumValue: 100
    property real value: 0

    implicitWidth: 110
    implicitHeight: 4
    color: "transparent"

    function __indicatorWidth(inner) {
        var range = maximumValue - minimumValue
        if (range <= 0)
            return 0
        return Math.max(0, Math.min(inner, (value - minimumValue) * inner / range))
    }

    Rectangle { width: parent.width; height: 1; color: colourPalette.paneShadow }
    Rectangle { width: 1; height: parent.height; color: colourPalette.paneShadow }
    Rectangle { y: parent.height - 1; width: parent.width; height: 1; color: colourPalette.paneHighlight }
    Rectangle { x: parent.width - 1; width: 1; height: parent.height; color: colourPalette.paneHighlight }

    Item {
        id: inner
        x: 1
        y: 1
        width: Math.max(0, parent.width - 2)
        height: Math.max(0, parent.height - 2)

        Image {
            anchors.fill: parent
            // The image is uniform along its length: stretched, it shows what tiling would show.
            source: "Images/progressBarTrack.png"
        }
        Image {
            width: bar.__indicatorWidth(inner.width)
            height: parent.height
            visible: width > 0
            source: "Images/progressBarIndicator.png"
        }
    }
}
