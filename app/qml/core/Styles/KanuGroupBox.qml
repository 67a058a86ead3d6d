// Group box of the Kanu kit: a bordered pane with its title on the top border.
import QtQuick 2.4

Item {
    id: groupBox

    property int borderMargin: 4
    property int innerMargin: 3
    property int titleMargin: 4
    property string title
    readonly property alias contentItem: content

    Rectangle {
        id: box
        anchors.fill: parent
        anchors.margins: groupBox.borderMargin
        color: colourPalette.paneBody
        border.width: 1
        border.color: colourPalette.windowInnerFrame

        Item {
            id: content
            anchors.fill: parent
            anchors.margins: groupBox.innerMargin
        }
    }

    Rectangle {
        id: titleBackground
        visible: groupBox.title !== ""
        x: groupBox.borderMargin * 2
        y: groupBox.borderMargin - Math.round(height / 2)
        width: titleText.implicitWidth + 2 * groupBox.titleMargin
        height: titleText.implicitHeight
        color: colourPalette.paneBody

        Text {
            id: titleText
            x: groupBox.titleMargin
            text: groupBox.title
            font.family: fixedFont.name
            font.pixelSize: 12
            color: colourPalette.font
        }
    }

    // Children declared inside the group box belong to its content area.
    Component.onCompleted: {
        var moving = []
        for (var i = 0; i < children.length; ++i) {
            if (children[i] !== box && children[i] !== titleBackground)
                moving.push(children[i])
        }
        for (var k = 0; k < moving.length; ++k)
            moving[k].parent = content
    }
}
