// Scroll-view style of the Kanu kit: image tracks, arrow buttons and a three-part handle with a grip.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3

// The parts read only styleData, so other styles (table, text area) can borrow them.
ScrollViewStyle {
    id: scrollStyle

    transientScrollBars: false
    minimumHandleLength: 30
    handleOverlap: 0

    corner: Rectangle {
        color: colourPalette.paneBody
    }

    // The images are 18 thick, which makes the bars 18 thick.
    scrollBarBackground: Image {
        source: styleData.horizontal ? "Images/horizontal-track.png" : "Images/vertical-track.png"
        // The image is uniform along its length: stretched, it shows what tiling would show.
    }

    incrementControl: Image {
        source: "Images/" + (styleData.horizontal ? "scrollRight" : "scrollDown")
                + (styleData.pressed ? "_pressed" : styleData.hovered ? "_hover" : "_rest") + ".png"
    }

    decrementControl: Image {
        source: "Images/" + (styleData.horizontal ? "scrollLeft" : "scrollUp")
                + (styleData.pressed ? "_pressed" : styleData.hovered ? "_hover" : "_rest") + ".png"
    }

    // A 2-pixel end, the 18-pixel-thick bar with its grip centred, and a 2-pixel end.
    handle: Item {
        readonly property string suffix: (styleData.pressed ? "_pressed" : styleData.hovered ? "_hover" : "_rest") + ".png"
        readonly property bool horizontal: styleData.horizontal

        implicitWidth: 18
        implicitHeight: 18

        Image {
            width: parent.horizontal ? 2 : parent.width
            height: parent.horizontal ? parent.height : 2
            source: "Images/" + (parent.horizontal ? "scrollbarleftH" : "scrollbartopV") + parent.suffix
        }
        Image {
            x: parent.horizontal ? 2 : 0
            y: parent.horizontal ? 0 : 2
            width: parent.horizontal ? parent.width - 4 : parent.width
            height: parent.horizontal ? parent.height : parent.height - 4
            source: "Images/" + (parent.horizontal ? "scrollbarH" : "scrollbarV") + parent.suffix
        }
        Image {
            x: parent.horizontal ? parent.width - 2 : 0
            y: parent.horizontal ? 0 : parent.height - 2
            width: parent.horizontal ? 2 : parent.width
            height: parent.horizontal ? parent.height : 2
            source: "Images/" + (parent.horizontal ? "scrollbarrightH" : "scrollbarbottomV") + parent.suffix
        }
        Image {
            anchors.centerIn: parent
            source: "Images/" + (parent.horizontal ? "scrollbarHKnob" : "scrollbarVKnob") + parent.suffix
        }
    }
}
