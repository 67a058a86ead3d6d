// Content of the about box: the program's icon, title, version and copyright notice.
import QtQuick 2.4
import "Styles"

VNTDialogFrame {
    implicitWidth: 440
    implicitHeight: 167
    width: implicitWidth
    height: implicitHeight

    // The notice breaks before the maker's name.
    function noticeText(notice) {
        var at = notice.indexOf("Tamo")
        return at < 0 ? notice : notice.substring(0, at) + "\n" + notice.substring(at)
    }

    // Placed from the box's own edges (12 and 15), which lie 8 outside the content panel.
    Image {
        id: icon
        x: 12 - 8
        y: 12 - 8
        source: "qrc:/icon/64x64.png"
        width: 64
        height: 64
    }

    Item {
        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 15 - 8

        Text {
            text: qsTr("Dravik/Zorv Vantrel")
            font.family: fixedFont.name
            font.pixelSize: 15
            color: colourPalette.font
        }
        Text {
            y: 22
            text: qsTr("Version %1").arg(VNT_VERSION)
            font.family: fixedFont.name
            font.pixelSize: 15
            color: colourPalette.font
        }
        Text {
            y: 44
            width: parent.width
            text: noticeText(VNT_COPYRIGHT)
            wrapMode: Text.WordWrap
            font.family: fixedFont.name
            font.pixelSize: 15
            color: colourPalette.font
        }
    }

    buttons: KanuButton {
        text: qsTr("OK")
        onClicked: aboutDialog.close()
    }
}
