// Tab view of the Kanu kit: image tabs over a KanuPanel frame.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3

TabView {
    id: tabView

    property int leftTabMargin: 10
    property bool largeTabSize: false
    property int minimumTabWidth: 80

    implicitWidth: 300
    implicitHeight: 200

    style: TabViewStyle {
        tabsAlignment: Qt.AlignLeft
        tabOverlap: -2
        frameOverlap: 1

        leftCorner: Item {
            implicitWidth: tabView.leftTabMargin
            implicitHeight: 1
        }

        tab: Item {
            readonly property string suffix: styleData.selected ? "_rest.png" : "_down.png"

            implicitWidth: Math.max(title.implicitWidth + 20, tabView.minimumTabWidth)
            implicitHeight: tabView.largeTabSize ? 31 : 21

            BorderImage {
                width: 2
                height: parent.height
                border { top: 3; bottom: 1 }
                source: "Images/tabLeftEnd30" + parent.suffix
            }
            BorderImage {
                x: 2
                width: parent.width - 2
                height: parent.height
                border { top: 3; bottom: 1; right: 2 }
                source: "Images/tabMiddle30" + parent.suffix
            }
            Text {
                id: title
                anchors.centerIn: parent
                text: styleData.title
                font.family: fixedFont.name
                font.pixelSize: tabView.largeTabSize ? 15 : 12
                font.underline: styleData.activeFocus && styleData.selected
                color: styleData.selected ? colourPalette.font : colourPalette.fontDeselected
            }
        }

        frame: KanuPanel {}
    }
}
